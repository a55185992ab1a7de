import { SignedInPanel } from "./SignedInPanel";

/**
 * Placeholder for the desktop home: it will hold the header with the operator's and merchant's
 * logos, the action cards, the embedded active orders, completed deliveries and favourite drivers.
 */
export function DesktopHome() {
  return (
    <main className="main" data-placeholder="desktop-home">
      <SignedInPanel />
    </main>
  );
}
