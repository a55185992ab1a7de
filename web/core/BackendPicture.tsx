import { useEffect, useState, type ReactNode } from "react";
import { PICTURE_BOUNDS } from "./pictureBounds";
import { withinPixels, type Picture } from "./pictures";
import { usePicture } from "./usePicture";

interface PlaceProps {
  className: string;
  alt: string;
  fallback: ReactNode;
}

/**
 * A picture the back end names, in a place of class `className`: the image once the page may show
 * it (sized at its own ratio from the first frame), and `fallback` when there is none or it may
 * not be shown. While it settles the place holds the fallback's shape unseen, so that a picture
 * that cannot be shown moves nothing; a place without a fallback holds an empty box of its class.
 */
export function BackendPicture({ url, ...place }: PlaceProps & { url: string | null | undefined }) {
  const picture = usePicture(url || undefined);
  if (picture.state === "pending") return <Pending {...place} />;
  if (picture.state === "none") return <>{place.fallback}</>;
  if (!picture.picture.file) return <HostPicture key={picture.picture.src} picture={picture.picture} {...place} />;
  return <PictureImage picture={picture.picture} {...place} />;
}

function Pending({ className, fallback }: PlaceProps) {
  if (!fallback) return <span className={`${className} picture-pending`} aria-hidden="true" />;
  return (
    <span className="picture-pending default-shape" aria-hidden="true">
      {fallback}
    </span>
  );
}

function PictureImage({ picture, className, alt, checking, onChecked }: PlaceProps & {
  picture: Picture;
  checking?: boolean;
  onChecked?: (image: HTMLImageElement | null) => void;
}) {
  return (
    <img
      className={checking ? `${className} picture-checking` : className}
      src={picture.src}
      alt={alt}
      width={picture.width || undefined}
      height={picture.height || undefined}
      onLoad={onChecked && ((event) => onChecked(event.currentTarget))}
      onError={onChecked && (() => onChecked(null))}
    />
  );
}

/**
 * A picture of a host that does not allow reading: this element's own load is measured, unseen
 * and within the time budget, before it shows, since the host may answer it otherwise than the
 * load the page measured first.
 */
function HostPicture({ picture, ...place }: PlaceProps & { picture: Picture }) {
  const [state, setState] = useState<"checking" | "shown" | "refused">("checking");
  useEffect(() => {
    if (state !== "checking") return;
    const timer = setTimeout(() => setState("refused"), PICTURE_BOUNDS.budgetMs);
    return () => clearTimeout(timer);
  }, [state]);
  if (state === "refused") return <>{place.fallback}</>;
  const checking = state === "checking";
  const onChecked = (image: HTMLImageElement | null) => setState(image && withinPixels(image) ? "shown" : "refused");
  return (
    <>
      <PictureImage picture={picture} {...place} checking={checking} onChecked={checking ? onChecked : undefined} />
      {checking && <Pending {...place} />}
    </>
  );
}
