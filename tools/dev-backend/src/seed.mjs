// Demo data of one environment. Built afresh at start and on every reset; the logo and picture
// URLs point at this server's own /media, so the seed needs the server's address.
import { randomBytes } from "node:crypto";

export const DEMO_ACCOUNTS = {
  main: { phone: "20000001", password: "drovika-demo" },
  mustChangePassword: { phone: "20000002", password: "changeme" },
  other: { phone: "20000003", password: "drovika-nord" },
};

/** Colours of the images under /media; a name not listed here answers 404. */
export const MEDIA = {
  "operator-sahel": "#0e7490",
  "merchant-yasmine": "#be185d",
  "driver-karim": "#4338ca",
  "driver-sami": "#15803d",
};

const name = (fr, ar) => ({ fr, ar });

const AREAS = [
  {
    _id: "area-centre",
    name: name("Centre-ville", "وسط المدينة"),
    baseFee: 6,
    distanceKm: 3.2,
    subAreas: [
      { _id: "sub-bab-bhar", name: name("Bab Bhar", "باب بحر"), active: true, extraFee: 0.5, extraKm: 0.4 },
      { _id: "sub-medina", name: name("Médina", "المدينة العتيقة"), active: true, extraFee: 1, extraKm: 0.9 },
      { _id: "sub-port", name: name("Port", "الميناء"), active: false, extraFee: 1.5, extraKm: 1.6 },
    ],
  },
  {
    // Its estimate says nothing of drivers (no `driversAvailable`): the form shows no warning.
    _id: "area-route-tunis",
    name: name("Route de Tunis", "طريق تونس"),
    baseFee: 7.5,
    distanceKm: 5.8,
    driversAvailable: null,
    subAreas: [
      { _id: "sub-km4", name: name("Km 4", "كلم 4"), active: true, extraFee: 0, extraKm: 0 },
      { _id: "sub-km7", name: name("Km 7", "كلم 7"), active: true, extraFee: 1.5, extraKm: 3 },
    ],
  },
  { _id: "area-sakiet", name: name("Sakiet Ezzit", "ساقية الزيت"), baseFee: 9, distanceKm: 8.4, subAreas: [] },
  {
    // Only inactive sub-areas, and no driver around: the form offers no sub-area and warns.
    _id: "area-thyna",
    name: name("Thyna", "طينة"),
    baseFee: 10,
    distanceKm: 11,
    driversAvailable: false,
    subAreas: [{ _id: "sub-thyna-plage", name: name("Plage", "الشاطئ"), active: false, extraFee: 1, extraKm: 1 }],
  },
];

export const STATUS_TIMESTAMP = {
  dispatching: "dispatchingAt",
  offered: "offeredAt",
  accepted: "acceptedAt",
  ready_for_pickup: "readyForPickupAt",
  driver_arrived_pickup: "driverArrivedPickupAt",
  picked_up: "pickedUpAt",
  delivered: "deliveredAt",
  cancelled: "cancelledAt",
  returned: "returnedAt",
  failed: "failedAt",
};

const LIFECYCLE = ["dispatching", "offered", "accepted", "ready_for_pickup", "driver_arrived_pickup", "picked_up", "delivered"];

export const newTrackingToken = () => randomBytes(12).toString("base64url");

/** Timestamps of every step up to `status`, spread over the time since creation. */
function timestampsUpTo(status, createdAt) {
  const steps = LIFECYCLE.includes(status) ? LIFECYCLE.slice(0, LIFECYCLE.indexOf(status) + 1) : ["dispatching", status];
  const start = Date.parse(createdAt);
  const span = Math.max(Date.now() - start, 60_000);
  return Object.fromEntries(
    steps.map((s, i) => [STATUS_TIMESTAMP[s], new Date(start + (span * (i + 1)) / (steps.length + 1)).toISOString()]),
  );
}

export function seedData({ baseUrl, environment }) {
  const media = (file) => `${baseUrl}/media/${file}.png`;
  const prefix = environment === "staging" ? "STG" : "DRV";
  const minutesAgo = (m) => new Date(Date.now() - m * 60_000).toISOString();

  const merchants = [
    {
      _id: "merchant-yasmine",
      name: "Pâtisserie El Yasmine",
      ...DEMO_ACCOUNTS.main,
      mustChangePassword: false,
      logoUrl: media("merchant-yasmine"),
      preparationTimeOptionsMinutes: [10, 15, 20, 30, 45],
      operator: {
        _id: "operator-sahel",
        name: environment === "staging" ? "Sahel Express Staging" : "Sahel Express",
        branding: { primaryColor: "#0E7490", logoUrl: media("operator-sahel"), supportPhone: "+21670000111" },
      },
      pickupLocation: { name: name("Pâtisserie El Yasmine", "مرطبات الياسمين"), label: "Avenue Habib Bourguiba, Sfax" },
      homeAreaId: "area-centre",
      favoriteDriverIds: ["driver-karim"],
    },
    {
      _id: "merchant-najma",
      name: "Épicerie Najma",
      ...DEMO_ACCOUNTS.mustChangePassword,
      mustChangePassword: true,
      logoUrl: null,
      // No options of its own: the form offers only "unknown".
      preparationTimeOptionsMinutes: [],
      operator: null,
      pickupLocation: { label: "Rue Mongi Slim, Sfax" },
      homeAreaId: "area-route-tunis",
      favoriteDriverIds: [],
    },
    {
      _id: "merchant-cafe-nord",
      name: "Café du Nord",
      ...DEMO_ACCOUNTS.other,
      mustChangePassword: false,
      logoUrl: null,
      // 0 minutes is offered, and sent as no preparation time.
      preparationTimeOptionsMinutes: [0, 5, 10],
      operator: {
        _id: "operator-tawsil",
        name: "Tawsil Nord",
        // This logo answers 404: the pages keep their icons and still take the name.
        branding: { primaryColor: "#c2410c", logoUrl: media("operator-tawsil-missing"), supportPhone: "+21671000222" },
      },
      pickupLocation: { name: name("Café du Nord", "مقهى الشمال"), label: "Route de Tunis km 4" },
      homeAreaId: "area-route-tunis",
      favoriteDriverIds: [],
    },
  ];

  const drivers = [
    { _id: "driver-karim", name: "Karim Ben Ali", phone: "22111222", profilePictureUrl: media("driver-karim") },
    { _id: "driver-sami", name: "Sami Trabelsi", phone: "22333444", profilePictureUrl: media("driver-sami") },
    { _id: "driver-youssef", name: "Youssef Gharbi", phone: "22555666" },
    { _id: "driver-amine", name: "Amine Jlassi", phone: "22777888" },
  ];

  let serial = 1000;
  const order = (merchant, o) => {
    const createdAt = minutesAgo(o.age);
    const area = AREAS.find((a) => a._id === o.area);
    const subArea = area.subAreas.find((s) => s._id === o.subArea);
    return {
      _id: `order-${merchant._id.replace("merchant-", "")}-${++serial}`,
      reference: `${prefix}-${serial}`,
      merchantId: merchant._id,
      status: o.status,
      orderType: o.orderType ?? "outbound",
      source: o.source ?? "merchant_app",
      createdAt,
      deliveryFee: area.baseFee + (subArea?.extraFee ?? 0),
      distanceKm: o.distanceKm ?? area.distanceKm + (subArea?.extraKm ?? 0),
      estimatedPreparationMinutes: o.preparation ?? null,
      driver: o.driver ?? null,
      ...(o.driverAsId ? { driverAsId: true } : {}),
      thirdParty: o.thirdParty ?? { phone: "98123456" },
      pickupLocation: merchant.pickupLocation,
      dropoffArea: { _id: area._id, name: area.name },
      ...(subArea ? { dropoffSubArea: { _id: subArea._id, name: subArea.name } } : {}),
      ...(o.noTimestamps ? {} : { timestamps: o.status === "pending_merchant_acceptance" ? {} : timestampsUpTo(o.status, createdAt) }),
      ...(o.noTracking ? {} : { publicTrackingToken: newTrackingToken() }),
      ...(o.items ? { items: o.items } : {}),
      ...(o.subtotal !== undefined ? { publicOrderSubtotal: o.subtotal } : {}),
    };
  };

  const [yasmine, najma, nord] = merchants;
  const orders = [
    order(yasmine, { status: "dispatching", area: "area-centre", subArea: "sub-bab-bhar", age: 4, preparation: 15 }),
    order(yasmine, { status: "offered", area: "area-sakiet", age: 9, noTracking: true }),
    order(yasmine, { status: "accepted", area: "area-route-tunis", subArea: "sub-km7", age: 14, driver: "driver-karim", preparation: 20, thirdParty: { name: "Leila", phone: "55 123 456" } }),
    order(yasmine, { status: "accepted", orderType: "inbound", area: "area-centre", subArea: "sub-medina", age: 18, driver: "driver-youssef" }),
    order(yasmine, { status: "ready_for_pickup", area: "area-centre", subArea: "sub-medina", age: 25, driver: "driver-sami" }),
    order(yasmine, { status: "picked_up", area: "area-route-tunis", subArea: "sub-km4", age: 32, driver: "driver-amine" }),
    order(yasmine, {
      status: "pending_merchant_acceptance", source: "public_page", area: "area-centre", subArea: "sub-bab-bhar", age: 6,
      thirdParty: { name: "Mehdi", phone: "24 680 135" }, subtotal: 12.5,
      items: [{ name: "Baklawa", price: 6.25, quantity: 2 }],
    }),
    order(yasmine, {
      status: "pending_merchant_acceptance", source: "public_page", area: "area-sakiet", age: 2,
      thirdParty: { name: "Ines", phone: "21612345678" },
      items: [{ name: "Croissant", price: 3, quantity: 2 }, { name: "Jus", price: 1.25, quantity: 1 }],
    }),
    order(yasmine, { status: "delivered", area: "area-centre", subArea: "sub-bab-bhar", age: 120, driver: "driver-karim" }),
    order(yasmine, { status: "cancelled", area: "area-sakiet", age: 150 }),
    order(yasmine, { status: "delivered", orderType: "inbound", area: "area-route-tunis", subArea: "sub-km4", age: 200, driver: "driver-sami" }),
    order(yasmine, { status: "returned", area: "area-centre", subArea: "sub-medina", age: 260, driver: "driver-amine" }),
    order(yasmine, { status: "failed", area: "area-thyna", age: 300, noTimestamps: true }),
    order(yasmine, { status: "delivered", area: "area-route-tunis", subArea: "sub-km7", age: 24 * 60, driver: "driver-youssef" }),
    order(najma, { status: "dispatching", area: "area-route-tunis", subArea: "sub-km4", age: 3 }),
    // This reply names its driver by id only.
    order(nord, { status: "accepted", area: "area-route-tunis", subArea: "sub-km4", age: 7, driver: "driver-sami", driverAsId: true }),
    order(nord, {
      status: "pending_merchant_acceptance", source: "public_page", area: "area-centre", subArea: "sub-medina", age: 1,
      thirdParty: { name: "Nour", phone: "50111222" }, subtotal: 8,
    }),
    order(nord, { status: "delivered", area: "area-centre", subArea: "sub-bab-bhar", age: 90, driver: "driver-amine" }),
  ];

  return { areas: structuredClone(AREAS), merchants, drivers, orders, nextSerial: serial + 1, referencePrefix: prefix };
}
