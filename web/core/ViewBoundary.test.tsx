import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { errorReporter } from "./errorReporter";
import { I18nProvider, LANGUAGE_KEY } from "./i18n";
import { useSessionStore } from "./session";
import { ViewBoundary } from "./ViewBoundary";

function Broken(): never {
  throw new Error("view fault");
}

let capture: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  capture = vi.spyOn(errorReporter, "capture").mockResolvedValue();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  useSessionStore.setState({ token: null, user: null });
});

function renderBroken(token: string | null) {
  useSessionStore.setState({ token, user: token ? { id: "m1", name: "M" } : null, hydrated: true });
  return render(
    <I18nProvider>
      <ViewBoundary resetKey={token}>
        <Broken />
      </ViewBoundary>
    </I18nProvider>,
  );
}

describe("a view that fails to draw", () => {
  it.each([
    ["fr", "Cette fenêtre n'a pas pu s'afficher.", "Recharger", "Déconnexion"],
    ["ar", "تعذّر عرض هذه النافذة.", "إعادة التحميل", "تسجيل الخروج"],
  ])("shows the panel in %s with reload and sign-out, and is reported", (language, text, reload, logout) => {
    localStorage.setItem(LANGUAGE_KEY, language);
    renderBroken("tok-1");
    expect(screen.getByRole("alert").textContent).toContain(text);
    expect(screen.getByRole("button", { name: reload })).toBeTruthy();
    expect(screen.getByRole("button", { name: logout })).toBeTruthy();
    expect(capture).toHaveBeenCalledWith(expect.objectContaining({ message: "view fault" }), expect.objectContaining({ kind: "exception" }));
  });

  it("offers no sign-out while signed out", () => {
    renderBroken(null);
    expect(screen.getByRole("button", { name: "Recharger" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Déconnexion" })).toBeNull();
  });

  it("signs out from the panel, and the next session draws the view afresh", async () => {
    const logout = vi.fn(async () => useSessionStore.setState({ token: null, user: null }));
    useSessionStore.setState({ logout });
    let broken = true;
    function Sometimes() {
      if (broken) throw new Error("view fault");
      return <p>drawn</p>;
    }
    function Page() {
      const token = useSessionStore((state) => state.token);
      return (
        <ViewBoundary resetKey={token}>
          <Sometimes />
        </ViewBoundary>
      );
    }
    useSessionStore.setState({ token: "tok-1", user: { id: "m1", name: "M" }, hydrated: true });
    render(
      <I18nProvider>
        <Page />
      </I18nProvider>,
    );
    broken = false;
    await userEvent.click(screen.getByRole("button", { name: "Déconnexion" }));
    expect(logout).toHaveBeenCalled();
    expect(await screen.findByText("drawn")).toBeTruthy();
    act(() => useSessionStore.setState({ token: "tok-2" }));
    expect(screen.getByText("drawn")).toBeTruthy();
  });
});
