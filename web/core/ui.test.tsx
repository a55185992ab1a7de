import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { ReactElement } from "react";
import { I18nProvider } from "./i18n";
import { InfoItem, Loading, Metric, PersonLine, RouteLine, SideDrawer, StatusBadge, type SideDrawerProps } from "./ui";

function renderFr(element: ReactElement) {
  localStorage.clear();
  return render(<I18nProvider>{element}</I18nProvider>);
}

function shape(element: Element): string {
  const name = element.tagName.toLowerCase() + (element.className && typeof element.className === "string" ? `.${element.className.replace(/ /g, ".")}` : "");
  const kids = [...element.children].filter((c) => c.tagName.toLowerCase() !== "svg").map(shape);
  return kids.length ? `${name}(${kids.join(" ")})` : name;
}

describe("pieces", () => {
  it("StatusBadge carries the status as a class and its French label", () => {
    const { container } = renderFr(<StatusBadge status="ready_for_pickup" />);
    const badge = container.firstElementChild!;
    expect(badge.className).toBe("status ready_for_pickup");
    expect(badge.textContent).toBe("Prête pour ramassage");
  });

  it.each([
    [false, "metric"],
    [true, "metric featured"],
  ])("Metric featured=%s has classes %j, value above label", (featured, classes) => {
    const { container } = renderFr(<Metric icon={<i />} label="Distance" value="3 km" featured={featured} />);
    const metric = container.firstElementChild!;
    expect(metric.className).toBe(classes);
    expect([...metric.children].map((c) => c.tagName.toLowerCase() + ":" + c.textContent)).toEqual(["i:", "strong:3 km", "span:Distance"]);
  });

  it.each([undefined, "", null])("PersonLine without meta (%j) has no third line", (meta) => {
    const { container } = renderFr(<PersonLine icon={<i />} label="Chauffeur" value="Ali" meta={meta} />);
    expect(container.querySelector("em")).toBeNull();
  });

  it("PersonLine with meta, RouteLine and InfoItem render their structure", () => {
    const { container } = renderFr(
      <>
        <PersonLine icon={<i />} label="L" value="V" meta="M" />
        <RouteLine icon={<i />} label="L" value="V" />
        <InfoItem label="L" value="V" />
      </>,
    );
    expect([...container.children].map(shape)).toEqual([
      "div.person-line(span(i) div(small strong em))",
      "div.route-line(span(i) div(small strong))",
      "div.info(span strong)",
    ]);
  });

  it("Loading shows a spinner and the loading text", () => {
    const { container } = renderFr(<Loading />);
    expect(shape(container.firstElementChild!)).toBe("div.loading(span.spinner)");
    expect(container.textContent).toBe("Chargement...");
  });
});

describe("SideDrawer", () => {
  function drawer(props: Partial<SideDrawerProps> = {}) {
    const handlers = { onClose: vi.fn(), onAbout: vi.fn(), onLanguage: vi.fn(), onLogout: vi.fn() };
    renderFr(
      <SideDrawer
        open
        languageLabel="العربية"
        aboutLabel="À propos de Acme"
        logoutLabel="Déconnexion"
        {...handlers}
        {...props}
      />,
    );
    return handlers;
  }

  it("renders nothing when closed", () => {
    const { container } = renderFr(
      <SideDrawer open={false} onClose={() => {}} onAbout={() => {}} onLanguage={() => {}} languageLabel="x" aboutLabel="y" logoutLabel="z" />,
    );
    expect(container.innerHTML).toBe("");
  });

  it("shows language, about and logout items in order, each calling its action", async () => {
    const handlers = drawer();
    const items = [...document.querySelectorAll(".side-drawer > button")];
    expect(items.map((b) => [b.className, b.textContent])).toEqual([
      ["drawer-item", " العربية"],
      ["drawer-item", " À propos de Acme"],
      ["drawer-item danger-text", " Déconnexion"],
    ]);
    const user = userEvent.setup();
    await user.click(items[0]!);
    await user.click(items[1]!);
    await user.click(items[2]!);
    expect(handlers.onLanguage).toHaveBeenCalledTimes(1);
    expect(handlers.onAbout).toHaveBeenCalledTimes(1);
    expect(handlers.onLogout).toHaveBeenCalledTimes(1);
    expect(handlers.onClose).not.toHaveBeenCalled();
  });

  it("the backdrop closes; a click inside the drawer does not", async () => {
    const handlers = drawer();
    const user = userEvent.setup();
    await user.click(document.querySelector(".side-drawer")!);
    expect(handlers.onClose).not.toHaveBeenCalled();
    await user.click(document.querySelector(".drawer-backdrop")!);
    expect(handlers.onClose).toHaveBeenCalledTimes(1);
  });

  it("without a logout action it shows two items; an empty about label falls back", () => {
    drawer({ onLogout: undefined, aboutLabel: "" });
    const items = [...document.querySelectorAll(".side-drawer > button")];
    expect(items.map((b) => b.textContent)).toEqual([" العربية", " À propos de Drovika"]);
    expect(screen.queryByText(/Déconnexion/)).toBeNull();
  });
});
