import type { ReactNode } from "react";
import { usePicture } from "./usePicture";

/**
 * A picture the back end names, in a place of class `className`: the image once the page may show
 * it, an empty box of the same class while it settles (so nothing moves), and `fallback` when
 * there is none or it may not be shown.
 */
export function BackendPicture({
  url,
  className,
  alt,
  fallback,
}: {
  url: string | null | undefined;
  className: string;
  alt: string;
  fallback: ReactNode;
}) {
  const picture = usePicture(url || undefined);
  if (picture.state === "shown") return <img className={className} src={picture.src} alt={alt} />;
  if (picture.state === "pending") return <span className={`${className} picture-pending`} aria-hidden="true" />;
  return <>{fallback}</>;
}
