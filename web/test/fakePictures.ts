// Components show a back-end picture only once the page may: this stand-in settles every picture at once and marks it.
export const shownPicture = (url: string) => `picture:${url}`;

const picture = (url: string) => ({ src: shownPicture(url), width: 64, height: 64, file: new Blob() });

export const fakePicturesModule = {
  pictureFor: (url: string) => Promise.resolve(picture(url)),
  settledPicture: picture,
  holdPicture: () => () => {},
};
