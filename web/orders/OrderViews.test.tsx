import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../core/pictures", async () => (await import("../test/fakePictures")).fakePicturesModule);
vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

import type { Order } from "../core/contract";
import { I18nProvider, LANGUAGE_KEY } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { TRANSLATIONS } from "../core/translations";
import { makeOrder } from "../test/orders";
import { OrderCard } from "./OrderCard";
import { OrderDetails } from "./OrderDetails";
import { DEFAULT_SUPPORT_PHONE, SupportCallLink } from "./SupportCallLink";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

function card(order: Order, props: Partial<Parameters<typeof OrderCard>[0]> = {}) {
  const handlers = { onToggle: vi.fn(), onCancel: vi.fn(), ...props };
  render(
    <I18nProvider>
      <OrderCard order={order} expanded={false} {...handlers} />
    </I18nProvider>,
  );
  return { article: screen.getByRole("article"), ...handlers };
}

describe("order card", () => {
  it("an outbound order to a sub-area: title, place line, fee, unknown preparation", () => {
    const { article } = card(
      makeOrder({ dropoffSubArea: { name: { fr: "Bab Bhar", ar: "باب بحر" } }, deliveryFee: 6.5, estimatedPreparationMinutes: null }),
    );
    expect(article.querySelector(".order-reference strong")!.textContent).toBe("Centre-ville, Bab Bhar");
    expect(article.querySelector(".muted")!.textContent).toBe("Livraison: Bab Bhar");
    const meta = [...article.querySelectorAll(".order-meta span")].map((span) => span.textContent);
    expect(meta.slice(0, 2)).toEqual(["6.5 TND", "Temps de préparation: Inconnu"]);
  });

  it("an inbound order in Arabic reads its pickup label where the name has no Arabic", () => {
    localStorage.setItem(LANGUAGE_KEY, "ar");
    const { article } = card(
      makeOrder({ orderType: "inbound", pickupLocation: { name: { fr: "Médina", ar: "" }, label: "Médina, Sfax" }, estimatedPreparationMinutes: 0 }),
    );
    expect(article.querySelector(".order-reference strong")!.textContent).toBe("Médina, Sfax");
    expect(article.querySelector(".muted")!.textContent).toBe("الاستلام: Médina, Sfax");
    expect(article.querySelector(".order-meta")!.textContent).toContain("0 min");
  });

  it.each([
    ["delivered", "delivered", false, []],
    ["picked up", "picked_up", false, []],
    ["dispatching", "dispatching", false, ["Annuler"]],
    ["accepted, with mark ready", "accepted", true, ["Prête", "Annuler"]],
    ["an unknown status counts as cancellable", "weird", false, ["Annuler"]],
  ] as const)("%s: its action row", (_case, status, ready, buttons) => {
    const { article } = card(makeOrder({ status: status as Order["status"] }), ready ? { onMarkReady: vi.fn() } : {});
    const row = article.querySelector(".order-action-row");
    expect(row === null).toBe(buttons.length === 0);
    if (row) expect([...row.querySelectorAll("button")].map((b) => b.textContent!.trim())).toEqual(buttons);
  });

  it("a click toggles; the buttons act without toggling", async () => {
    const onMarkReady = vi.fn();
    const { article, onToggle, onCancel } = card(makeOrder({ status: "accepted", publicTrackingToken: "t/k" }), { onMarkReady });
    await userEvent.click(within(article).getByRole("button", { name: "Prête" }));
    await userEvent.click(within(article).getByRole("button", { name: "Annuler" }));
    await userEvent.click(within(article).getByRole("button", { name: "Partager le suivi" }));
    expect(onMarkReady).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onToggle).not.toHaveBeenCalled();
    await userEvent.click(article);
    expect(onToggle).toHaveBeenCalledTimes(1);
  });

  it("without a tracking token there is no share icon; a driver picture shows as the avatar once the page may show it", () => {
    const { article } = card(makeOrder({ driverId: { name: "Karim", phone: "1", profilePictureUrl: "http://x/k.png" } }));
    expect(within(article).queryByRole("button", { name: "Partager le suivi" })).toBeNull();
    expect(article.querySelector("img.driver-avatar")!.getAttribute("src")).toBe("picture:http://x/k.png");
  });
});

function details(order: Order, props: Partial<Parameters<typeof OrderDetails>[0]> = {}) {
  return render(
    <I18nProvider>
      <OrderDetails order={order} {...props} />
    </I18nProvider>,
  ).container;
}

describe("order details", () => {
  it("timeline: creation first, durations between steps, 0s for a step earlier than the one before", () => {
    const view = details(
      makeOrder({
        createdAt: "2026-03-01T10:00:00Z",
        timestamps: { acceptedAt: "2026-03-01T10:02:30Z", deliveredAt: "2026-03-01T10:40:05Z", pickedUpAt: "2026-03-01T10:30:00Z", customStep: "2026-03-01T10:31:00Z" },
      }),
    );
    const steps = [...view.querySelectorAll(".timeline-step")];
    expect(steps.map((s) => s.querySelector("strong")!.textContent)).toEqual(["Créée", "Acceptée", "Livrée", "Ramassée", "customStep"]);
    expect(steps.map((s) => s.querySelector("small")?.textContent ?? null)).toEqual([null, "2m 30s", "37m 35s", "0s", "1m 0s"]);
  });

  it("in Arabic: the steps' Arabic labels, an unknown step under its own key, the Arabic date", () => {
    localStorage.setItem(LANGUAGE_KEY, "ar");
    const view = details(makeOrder({ timestamps: { acceptedAt: "2026-03-01T10:02:30Z", handedOverAt: "2026-03-01T10:05:00Z" } }));
    const labels = [...view.querySelectorAll(".timeline-step strong")].map((s) => s.textContent);
    expect(labels).toEqual([TRANSLATIONS.ar.created, "مقبولة", "handedOverAt"]);
    expect(view.querySelector(".timeline-step time")!.textContent).toBe(new Date("2026-03-01T10:00:00Z").toLocaleString("ar-TN"));
  });

  it("metrics, people and call links", () => {
    const view = details(
      makeOrder({ distanceKm: 0, estimatedPreparationMinutes: 0, thirdParty: { phone: "55123456" }, driverId: { name: "Karim", phone: "22111222" } }),
    );
    expect([...view.querySelectorAll(".metric strong")].map((m) => m.textContent)).toEqual(["7 TND", "-", "0 min"]);
    expect([...view.querySelectorAll("a.call-action")].map((a) => a.getAttribute("href"))).toEqual(["tel:22111222", "tel:55123456"]);
    expect(view.querySelector(".people-grid")!.textContent).toContain("Karim");
    expect(view.querySelector(".details-actions .ready")).toBeNull();
  });

  it("an id-only driver shows no driver line; mark ready is disabled while marking", () => {
    const view = details(makeOrder({ driverId: "driver-sami", thirdParty: undefined }), { onMarkReady: vi.fn(), markingReady: true });
    expect(view.querySelector(".people-grid")).toBeNull();
    expect((view.querySelector(".details-actions .ready") as HTMLButtonElement).disabled).toBe(true);
  });

  it("compact inside a card", () => {
    expect(details(makeOrder(), { compact: true }).querySelector(".details")!.className).toBe("details compact-details");
  });
});

describe("support call", () => {
  it.each([
    ["an operator with a support phone", { name: "Sahel", branding: { supportPhone: "+21670000111" } }, "tel:+21670000111"],
    ["an operator without one", { name: "Sahel", branding: {} }, null],
    ["no operator", undefined, `tel:${DEFAULT_SUPPORT_PHONE}`],
  ])("%s", (_case, operator, href) => {
    useSessionStore.setState({ token: "t", user: { id: "u", ...(operator ? { operator } : {}) } as never });
    const view = render(
      <I18nProvider>
        <SupportCallLink />
      </I18nProvider>,
    ).container;
    expect(view.querySelector("a.support-call")?.getAttribute("href") ?? null).toBe(href);
  });
});
