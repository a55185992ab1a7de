// Components show a back-end picture only once the page may: this stand-in settles every picture at once and marks it.
export const shownPicture = (url: string) => `picture:${url}`;

export const fakePicturesModule = {
  pictureSource: (url: string) => Promise.resolve(shownPicture(url)),
  settledPicture: (url: string) => shownPicture(url),
  iconPng: () => Promise.resolve(null),
};
