import { useEffect, useState } from "react";
import { pictureSource, settledPicture } from "./pictures";

/** A picture from the back end as a place shows it: its source, its place kept while it settles, or the default. */
export type PictureState = { state: "shown"; src: string } | { state: "pending" } | { state: "none" };

const PENDING: PictureState = { state: "pending" };
const NONE: PictureState = { state: "none" };

/** The picture at `url` (none without one): pending until the page knows whether and how to show it. */
export function usePicture(url: string | undefined): PictureState {
  const [settled, setSettled] = useState<{ url: string; source: string | null }>();
  useEffect(() => {
    if (!url) return;
    // Kept here too: the page's store of settled pictures may drop this one while the place shows it.
    const known = settledPicture(url);
    if (known !== undefined) return setSettled({ url, source: known });
    let live = true;
    void pictureSource(url).then((source) => {
      if (live) setSettled({ url, source });
    });
    return () => {
      live = false;
    };
  }, [url]);
  if (!url) return NONE;
  const source = settled?.url === url ? settled.source : settledPicture(url);
  if (source === undefined) return PENDING;
  return source === null ? NONE : { state: "shown", src: source };
}
