import { useEffect, useState } from "react";
import { holdPicture, pictureFor, settledPicture, type Picture } from "./pictures";

/** A picture from the back end as a place shows it: the picture, its place kept while it settles, or the default. */
export type PictureState = { state: "shown"; picture: Picture } | { state: "pending" } | { state: "none" };

const PENDING: PictureState = { state: "pending" };
const NONE: PictureState = { state: "none" };

/** The picture at `url` (none without one): pending until the page knows whether and how to show it. */
export function usePicture(url: string | undefined): PictureState {
  const [settled, setSettled] = useState<{ url: string; picture: Picture | null }>();
  useEffect(() => {
    if (!url) return;
    // Held while this place shows it, so that its image source stays valid.
    const release = holdPicture(url);
    let live = true;
    const known = settledPicture(url);
    if (known !== undefined) setSettled({ url, picture: known });
    else
      pictureFor(url).then(
        (picture) => live && setSettled({ url, picture }),
        () => live && setSettled({ url, picture: null }),
      );
    return () => {
      live = false;
      release();
    };
  }, [url]);
  if (!url) return NONE;
  const picture = settled?.url === url ? settled.picture : settledPicture(url);
  if (picture === undefined) return PENDING;
  return picture === null ? NONE : { state: "shown", picture };
}
