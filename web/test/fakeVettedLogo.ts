// Components show the vetted logo, not the back end's URL: this stand-in vets at once and marks it.
export const vetted = (logoUrl: string) => `vetted:${logoUrl}`;

export const fakeVettedLogoModule = {
  useVettedLogo: (logoUrl: string | undefined) => (logoUrl ? vetted(logoUrl) : undefined),
};
