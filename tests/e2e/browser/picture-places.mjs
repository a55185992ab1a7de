// Shared by the picture tests and scripts/measure-picture-costs.mjs: lists of drivers with
// pictures of their own in the stand-in, what a page draws in a picture's place, and when the
// urgent alert and the alarm come.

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

/**
 * Run in a page before its alert can come: notes when the urgent alert first shows, when the
 * alarm starts each tone, and the longest the page's timer waited past its time (what held it).
 */
export function recordAlertTimes() {
  window.__alertAt = null;
  new MutationObserver(() => {
    if (window.__alertAt === null && document.querySelector(".urgent-order-alert")) window.__alertAt = Date.now();
  }).observe(document, { childList: true, subtree: true });
  window.__tones = [];
  const create = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    window.__tones.push(Date.now());
    return create.call(this);
  };
  window.__held = 0;
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.__held = Math.max(window.__held, now - last - 100);
    last = now;
  }, 100);
}

/** The times the alarm rang: its tones, grouped by ring (a ring starts its six tones at once). */
export function alarmRings(tones) {
  return tones.filter((at, index) => index === 0 || at - tones[index - 1] > 500);
}
