// Shared by the picture tests and scripts/measure-picture-costs.mjs: lists of drivers with
// pictures of their own in the stand-in, and what a page draws in a picture's place.

/**
 * Gives the merchant of `phone` `count` new accepted orders, each with a driver of its own whose
 * picture is `pictureUrl(index)`: the newest orders, so the list of 50 the pages ask for shows
 * them all. Resolves the drivers' ids.
 */
export function ordersWithDriverPictures(store, phone, count, pictureUrl) {
  const merchant = store.resolveMerchant(phone);
  return Array.from({ length: count }, (_, index) => {
    const _id = `driver-picture-${index}`;
    store.drivers.set(_id, { _id, name: `Chauffeur ${index}`, phone: `2200${String(index).padStart(4, "0")}`, profilePictureUrl: pictureUrl(index) });
    store.insertOrder(merchant._id, { status: "accepted", driver: _id });
    return _id;
  });
}

/** True in a page once no picture place waits for its picture, nor an image for its own check. */
export const picturesSettled = () => document.querySelectorAll(".picture-pending, .picture-checking").length === 0;

/**
 * What the page draws for the images matching `selector`: the class, the box, the picture's own
 * size and the part of the box the picture covers (object-fit contain fits it inside, cover fills
 * the box), in CSS pixels rounded to a tenth. Run inside a page.
 */
export function drawnPictures(selector) {
  const tenth = (value) => Math.round(value * 10) / 10;
  return [...document.querySelectorAll(selector)].map((image) => {
    const { width, height } = image.getBoundingClientRect();
    const { naturalWidth, naturalHeight } = image;
    const contain = getComputedStyle(image).objectFit === "contain" && naturalWidth > 0 && naturalHeight > 0;
    const scale = contain ? Math.min(width / naturalWidth, height / naturalHeight) : 0;
    const drawn = contain ? [naturalWidth * scale, naturalHeight * scale] : [width, height];
    return {
      className: image.className,
      box: [tenth(width), tenth(height)],
      natural: [naturalWidth, naturalHeight],
      drawn: drawn.map(tenth),
      complete: image.complete,
    };
  });
}
