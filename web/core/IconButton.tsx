import type { ReactNode } from "react";

/** A button that shows only an icon; its label is both its tooltip and its accessible name. */
export function IconButton({
  label,
  onClick,
  className = "icon",
  children,
}: {
  label: string;
  onClick?: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button type="button" className={className} title={label} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}
