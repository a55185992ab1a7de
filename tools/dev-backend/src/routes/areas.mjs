// The delivery areas with their sub-areas.
export function areaRoutes({ route, store }) {
  route("get", "/areas", async () => ({ body: store.areaList() }));
}
