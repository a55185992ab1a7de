// The merchant's profile and favourite drivers. Each favourite-driver call answers the whole list.
export function merchantRoutes({ route, store }) {
  route("get", "/merchants/me", async (req) => ({ body: store.profile(req.merchantId) }));

  route("get", "/merchants/me/favorite-drivers", async (req) => ({ body: { data: store.favoriteDrivers(req.merchantId) } }));

  route("post", "/merchants/me/favorite-drivers", async (req) => ({
    body: { data: store.addFavoriteDriver(req.merchantId, req.body?.phone) },
  }));

  route("delete", "/merchants/me/favorite-drivers/:driverId", async (req) => ({
    body: { data: store.removeFavoriteDriver(req.merchantId, req.params.driverId) },
  }));
}
