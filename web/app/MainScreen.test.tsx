import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

vi.mock("../desk/DesktopHome", () => ({ DesktopHome: () => <p>home placeholder</p> }));

import { I18nProvider } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { MainScreen } from "./MainScreen";

describe("MainScreen", () => {
  it("follows the session: sign-in, password change, home", () => {
    render(
      <I18nProvider>
        <MainScreen />
      </I18nProvider>,
    );
    expect(document.querySelector("main.main.login form label")).not.toBeNull();
    act(() => useSessionStore.setState({ token: "t", user: { id: "u", name: "Ali", mustChangePassword: true } }));
    expect(screen.getByPlaceholderText("Nouveau mot de passe")).toBeTruthy();
    act(() => useSessionStore.setState({ user: { id: "u", name: "Ali", mustChangePassword: false } }));
    expect(screen.getByText("home placeholder")).toBeTruthy();
    act(() => useSessionStore.setState({ token: null, user: null }));
    expect(screen.getByLabelText("Numéro de téléphone")).toBeTruthy();
  });
});
