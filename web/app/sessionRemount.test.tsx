// A signed-in page must start from scratch for each session: nothing one merchant typed, chose or
// loaded may survive into the next merchant's page.
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../core/bridge")>()),
  showMainWindow: vi.fn(async () => {}),
}));

vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

/** Holds what a merchant would have typed into a page. */
function Draft() {
  const [text, setText] = useState("");
  return <input aria-label="draft" value={text} onChange={(event) => setText(event.target.value)} />;
}

vi.mock("../desk/DesktopHome", () => ({ DesktopHome: () => <Draft /> }));

import { I18nProvider } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { SignInGuard } from "./App";
import { MainScreen } from "./MainScreen";

const initial = useSessionStore.getState();

function session(token: string, id: string, extra: Record<string, unknown> = {}) {
  act(() => useSessionStore.setState({ token, user: { id, name: id, ...extra } }));
}

const draft = () => screen.getByLabelText("draft") as HTMLInputElement;

beforeEach(() => {
  localStorage.clear();
  useSessionStore.setState(initial, true);
});

describe.each([
  ["the sign-in guard", () => <SignInGuard><Draft /></SignInGuard>],
  ["the main screen", () => <MainScreen />],
])("%s", (_name, page) => {
  it("drops the page's state when the token goes straight from one merchant to another", async () => {
    session("tok-A", "merchant-a");
    render(<I18nProvider>{page()}</I18nProvider>);
    await userEvent.setup().type(draft(), "order of A");
    session("tok-B", "merchant-b");
    expect(draft().value).toBe("");
  });

  it("keeps the page's state while the session stays (profile refresh, user update)", async () => {
    session("tok-A", "merchant-a");
    render(<I18nProvider>{page()}</I18nProvider>);
    await userEvent.setup().type(draft(), "kept");
    session("tok-A", "merchant-a", { logoUrl: "https://logo.test/a.png" });
    expect(draft().value).toBe("kept");
  });
});
