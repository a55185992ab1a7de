import { describe, expect, it } from "vitest";
import { STATUS_LABELS, TIMELINE_LABELS, TRANSLATIONS } from "./translations";

const KEY_ORDER = ["loginRequired", "openApp", "openAppToContinue", "merchantDesktop", "desktopSubtitle", "phoneNumber", "password", "currentPassword", "newPassword", "confirmPassword", "changePassword", "passwordTooShort", "passwordsDoNotMatch", "login", "signingIn", "loginFailed", "hello", "home", "logout", "newDelivery", "activeOrders", "completedDeliveries", "noCompletedDeliveries", "favoriteDrivers", "favoriteDriversHint", "favoriteDriverPhone", "noFavoriteDrivers", "favoriteDriverError", "addFavoriteDriver", "newPublicOrder", "pendingPublicOrders", "urgentPublicOrderBody", "acceptOrder", "rejectOrder", "viewOrder", "rejectPublicOrderConfirm", "quickCreate", "consultActive", "sendDelivery", "receiveDelivery", "pickupArea", "dropOffArea", "subArea", "sender", "receiver", "thirdPartyPhone", "noDriversWarning", "failedToCreateOrder", "failedToLoadMerchantData", "selectDestination", "create", "creating", "refresh", "noActiveOrders", "failedToLoadActiveOrders", "cancelOrder", "cancelOrderTitle", "markReady", "markReadyConfirm", "failedToMarkReady", "orderDetails", "orderNotFound", "pickup", "dropOff", "deliveryFee", "preparationTime", "unknown", "customer", "driver", "callSupport", "shareTracking", "shareTrackingDescription", "share", "copy", "copied", "open", "timeline", "created", "close", "aboutDrovika", "stagingEnvironment", "updateChecking", "updateAvailable", "updateDownloading", "updateInstalling", "updateInstalled", "updateFailed", "app", "platform", "version", "firstOpened", "runtime", "environment", "api", "useStagingBackend", "developerOptionsEnabled", "moreTaps", "switchEnvironmentConfirm", "disableDeveloperOptions", "language", "loading", "float", "logoAlt", "dragWindow", "positionWindow", "positionTop", "positionLeft", "positionRight", "positionBottomLeft", "positionBottomRight", "positionCenter", "nudgeWindow", "nudgeUp", "nudgeDown", "nudgeLeft", "nudgeRight", "resetFloatingLayout", "phoneKeypad", "clearPhone", "backspace"] as const;
// Keys added after the product's 120, grouped by the change that brought them; both tables end with them.
const ADDED_KEYS = [
  // An earlier attempt's order sent in place of the one on screen.
  "earlierOrderCreated",
  "earlierOrderNotCreated",
  "orderOnScreenNotCreated",
  // A reply the pages cannot use.
  "unexpectedReply",
  "orderNotConfirmed",
  // A view that failed to draw.
  "viewFailed",
  "reload",
] as const;
const ALL_KEYS = [...KEY_ORDER, ...ADDED_KEYS];
// Added texts whose wording is fixed here: [key, French, Arabic].
const ADDED_TEXTS: ReadonlyArray<[key: string, fr: string, ar: string]> = [
  ["unexpectedReply", "Réponse inattendue du serveur", "رد غير متوقع من الخادم"],
];
// Texts fixed by the product: copied exactly (Arabic null: only the French is fixed).
const GIVEN_TEXTS: ReadonlyArray<[key: string, fr: string, ar: string | null]> = [
  ["loginRequired", "Connexion requise", "تسجيل الدخول مطلوب"],
  ["openApp", "Ouvrir l'application", "فتح التطبيق"],
  ["openAppToContinue", "Ouvrez l'application et connectez-vous pour continuer.", "افتح التطبيق وسجل الدخول للمتابعة."],
  ["merchantDesktop", "Espace commerçant", "مساحة التاجر"],
  ["desktopSubtitle", "Création rapide de livraisons", "إنشاء سريع لطلبات التوصيل"],
  ["phoneNumber", "Numéro de téléphone", "رقم الهاتف"],
  ["password", "Mot de passe", "كلمة المرور"],
  ["currentPassword", "Mot de passe actuel", "كلمة المرور الحالية"],
  ["newPassword", "Nouveau mot de passe", "كلمة المرور الجديدة"],
  ["confirmPassword", "Confirmer le mot de passe", "تأكيد كلمة المرور"],
  ["changePassword", "Changer le mot de passe", "تغيير كلمة المرور"],
  ["passwordTooShort", "Le mot de passe doit contenir au moins 6 caractères", "يجب أن تتكون كلمة المرور من 6 أحرف على الأقل"],
  ["passwordsDoNotMatch", "Les mots de passe ne correspondent pas", "كلمتا المرور غير متطابقتين"],
  ["login", "Connexion", "تسجيل الدخول"],
  ["signingIn", "Connexion...", "جاري تسجيل الدخول..."],
  ["loginFailed", "Identifiants invalides", "بيانات الاعتماد غير صالحة"],
  ["hello", "Bonjour,", "مرحبا،"],
  ["home", "Accueil", "الرئيسية"],
  ["logout", "Déconnexion", "تسجيل الخروج"],
  ["newDelivery", "Nouvelle livraison", "توصيل جديد"],
  ["activeOrders", "Commandes actives", "الطلبات النشطة"],
  ["completedDeliveries", "Livraisons terminées", "التوصيلات المكتملة"],
  ["noCompletedDeliveries", "Aucune livraison terminée", "لا توجد توصيلات مكتملة"],
  ["favoriteDrivers", "Chauffeurs favoris", "السائقون المفضلون"],
  ["favoriteDriversHint", "Maximum 2. Prioritaires quand ils sont disponibles à proximité.", "الحد الأقصى 2. لهم أولوية عندما يكونون متاحين وقريبين."],
  ["favoriteDriverPhone", "Téléphone du chauffeur", "رقم هاتف السائق"],
  ["noFavoriteDrivers", "Aucun chauffeur favori", "لا يوجد سائقون مفضلون"],
  ["favoriteDriverError", "Échec de la mise à jour", "فشل التحديث"],
  ["addFavoriteDriver", "Ajouter", "إضافة"],
  ["newPublicOrder", "Nouvelle commande à accepter", "طلب جديد بانتظار القبول"],
  ["pendingPublicOrders", "{count} commandes à accepter", "{count} طلبات بانتظار القبول"],
  ["urgentPublicOrderBody", "Une commande client attend votre réponse.", "طلب حريف ينتظر ردك."],
  ["acceptOrder", "Accepter", null],
  ["rejectOrder", "Refuser", null],
  ["viewOrder", "Voir", null],
  ["rejectPublicOrderConfirm", "Refuser cette commande ?", "رفض هذا الطلب؟"],
  ["quickCreate", "Créer rapidement", "إنشاء سريع"],
  ["consultActive", "Suivre les commandes", "متابعة الطلبات"],
  ["sendDelivery", "Envoyer", null],
  ["receiveDelivery", "Recevoir", null],
  ["pickupArea", "Zone de ramassage", null],
  ["dropOffArea", "Zone de livraison", null],
  ["subArea", "Sous-zone", null],
  ["sender", "Expéditeur", null],
  ["receiver", "Destinataire", null],
  ["thirdPartyPhone", "Téléphone", null],
  ["noDriversWarning", "Aucun chauffeur disponible dans votre zone. Vous pouvez créer la commande, mais elle risque d'échouer.", "لا يوجد سائقون متاحون في منطقتك. يمكنك إنشاء الطلب، لكنه قد يفشل."],
  ["failedToCreateOrder", "Échec de la création de la commande", "فشل في إنشاء الطلب"],
  ["failedToLoadMerchantData", "Impossible de charger les données commerçant", "تعذر تحميل بيانات التاجر"],
  ["selectDestination", "Sélectionnez la destination", null],
  ["create", "Créer", null],
  ["creating", "Création...", null],
  ["refresh", "Actualiser", "تحديث"],
  ["noActiveOrders", "Aucune commande active", null],
  ["failedToLoadActiveOrders", "Impossible de charger les commandes actives", "تعذر تحميل الطلبات النشطة"],
  ["cancelOrder", "Annuler", null],
  ["cancelOrderTitle", "Annuler cette commande ?", "إلغاء هذا الطلب؟"],
  ["markReady", "Prête", null],
  ["markReadyConfirm", "Marquer cette commande prête ? Le chauffeur sera notifié.", "تحديد هذا الطلب كجاهز؟ سيتم إشعار السائق."],
  ["failedToMarkReady", "Impossible de marquer la commande prête", "تعذر تحديد الطلب كجاهز"],
  ["orderDetails", "Détails de la commande", "تفاصيل الطلب"],
  ["orderNotFound", "Commande introuvable", "الطلب غير موجود"],
  ["pickup", "Ramassage", null],
  ["dropOff", "Livraison", null],
  ["deliveryFee", "Frais", null],
  ["unknown", "Inconnu", "غير معروف"],
  ["customer", "Client", null],
  ["driver", "Chauffeur", null],
  ["callSupport", "Appeler le support", null],
  ["shareTracking", "Partager le suivi", null],
  ["shareTrackingDescription", "Lien public pour le client ou un tiers.", null],
  ["share", "Partager", null],
  ["copy", "Copier", null],
  ["copied", "Copié", null],
  ["open", "Ouvrir", null],
  ["timeline", "Chronologie", null],
  ["created", "Créée", null],
  ["close", "Fermer", "إغلاق"],
  ["aboutDrovika", "À propos de Drovika", "حول دروفيكا"],
  ["stagingEnvironment", "ENVIRONNEMENT STAGING", "بيئة الاختبار STAGING"],
  ["updateChecking", "Recherche de mise à jour...", "جاري البحث عن تحديث..."],
  ["updateAvailable", "Nouvelle version {version} disponible.", "يتوفر إصدار جديد {version}."],
  ["updateDownloading", "Téléchargement de la mise à jour {version}", "جاري تحميل التحديث {version}"],
  ["updateInstalling", "Installation de la mise à jour...", "جاري تثبيت التحديث..."],
  ["updateInstalled", "Mise à jour installée. Redémarrage...", "تم تثبيت التحديث. جاري إعادة التشغيل..."],
  ["updateFailed", "Mise à jour impossible pour le moment.", "تعذر التحديث حاليا."],
  ["app", "Application", "التطبيق"],
  ["platform", "Plateforme", "المنصة"],
  ["version", "Version", "الإصدار"],
  ["firstOpened", "Première ouverture", "أول فتح"],
  ["runtime", "Runtime", "وقت التشغيل"],
  ["environment", "Environnement", "البيئة"],
  ["api", "API", "واجهة API"],
  ["useStagingBackend", "Utiliser le backend staging", "استخدام Backend الاختبار"],
  ["developerOptionsEnabled", "Options développeur activées", "تم تفعيل خيارات المطور"],
  ["moreTaps", "encore {count} appuis", "{count} ضغطات إضافية"],
  ["switchEnvironmentConfirm", "Changer d'environnement va vous déconnecter, effacer l'état local et réinitialiser les notifications sur cet appareil. Continuer ?", "سيتم تسجيل خروجك ومسح حالة التطبيق المحلية وإعادة ضبط الإشعارات على هذا الجهاز. هل تريد المتابعة؟"],
  ["disableDeveloperOptions", "Désactiver les options développeur", "تعطيل خيارات المطور"],
  ["language", "العربية", "Français"],
  ["loading", "Chargement...", "جاري التحميل..."],
  ["float", "Flottant", null],
  ["logoAlt", "Drovika", "Drovika"],
  ["dragWindow", "Déplacer", "تحريك"],
  ["positionWindow", "Position", "الموضع"],
  ["positionTop", "Haut", "أعلى"],
  ["positionLeft", "Gauche", "يسار"],
  ["positionRight", "Droite", "يمين"],
  ["positionBottomLeft", "Bas gauche", "أسفل اليسار"],
  ["positionBottomRight", "Bas droite", "أسفل اليمين"],
  ["positionCenter", "Centre", "الوسط"],
  ["nudgeWindow", "Ajuster la position", "تعديل الموضع"],
  ["nudgeUp", "Monter", "للأعلى"],
  ["nudgeDown", "Descendre", "للأسفل"],
  ["nudgeLeft", "Déplacer à gauche", "لليسار"],
  ["nudgeRight", "Déplacer à droite", "لليمين"],
  ["resetFloatingLayout", "Réinitialiser les fenêtres", "إعادة ضبط النوافذ"],
  ["phoneKeypad", "Clavier téléphone", "لوحة أرقام الهاتف"],
  ["clearPhone", "Effacer", "مسح"],
  ["backspace", "Supprimer", "حذف"],
];

const PLACEHOLDER = /\{[a-zA-Z]+\}/g;

describe("text tables", () => {
  it("hold the 120 keys, then the added ones, in the same order in both languages", () => {
    expect(KEY_ORDER).toHaveLength(120);
    expect(Object.keys(TRANSLATIONS.fr)).toEqual(ALL_KEYS);
    expect(Object.keys(TRANSLATIONS.ar)).toEqual(ALL_KEYS);
  });

  it.each([...GIVEN_TEXTS, ...ADDED_TEXTS])("%s reads exactly as given", (key, fr, ar) => {
    const tables = TRANSLATIONS as unknown as Record<"fr" | "ar", Record<string, string>>;
    expect(tables.fr[key]).toBe(fr);
    if (ar !== null) expect(tables.ar[key]).toBe(ar);
  });

  it.each(ALL_KEYS)("%s has text in both languages and the same placeholders", (key) => {
    const fr = TRANSLATIONS.fr[key];
    const ar = TRANSLATIONS.ar[key];
    for (const text of [fr, ar]) {
      expect(text.trim()).not.toBe("");
      expect(text).toBe(text.trim());
    }
    expect(ar.match(PLACEHOLDER) ?? []).toEqual(fr.match(PLACEHOLDER) ?? []);
  });

  it("uses placeholders exactly in the four template texts", () => {
    const withPlaceholder = KEY_ORDER.filter((key) => /\{[a-zA-Z]+\}/.test(TRANSLATIONS.fr[key]));
    expect(withPlaceholder).toEqual(["pendingPublicOrders", "updateAvailable", "updateDownloading", "moreTaps"]);
  });

  it("writes Arabic texts in Arabic script, apart from names and fixed terms", () => {
    const latinOnly = new Set(["logoAlt", "language"]);
    for (const key of ALL_KEYS) {
      if (latinOnly.has(key)) continue;
      expect(TRANSLATIONS.ar[key], key).toMatch(/[\u0600-\u06ff]/);
    }
  });

  it("French questions put a space before the question mark; Arabic ones use the Arabic mark", () => {
    for (const key of ALL_KEYS) {
      const fr = TRANSLATIONS.fr[key];
      const ar = TRANSLATIONS.ar[key];
      if (fr.includes("?")) expect(fr, key).toMatch(/ \?/);
      expect(ar, key).not.toMatch(/[?,]/);
    }
  });

  it("cannot be changed at run time", () => {
    expect(Object.isFrozen(TRANSLATIONS.fr)).toBe(true);
    expect(Object.isFrozen(TRANSLATIONS.ar)).toBe(true);
  });
});

describe("status and timeline labels", () => {
  const statuses: Array<[string, string, string]> = [
    ["pending_merchant_acceptance", "À accepter", "بانتظار القبول"],
    ["dispatching", "Recherche chauffeur", "البحث عن سائق"],
    ["offered", "Proposée", "معروضة"],
    ["accepted", "Acceptée", "مقبولة"],
    ["ready_for_pickup", "Prête pour ramassage", "جاهزة للاستلام"],
    ["driver_arrived_pickup", "Chauffeur arrivé", "وصل السائق"],
    ["picked_up", "Ramassée", "تم الاستلام"],
    ["delivered", "Livrée", "تم التسليم"],
    ["cancelled", "Annulée", "ملغاة"],
    ["returned", "Retournée", "مرتجعة"],
    ["failed", "Échouée", "فاشلة"],
  ];

  it("label the eleven statuses in both languages", () => {
    expect(Object.entries(STATUS_LABELS.fr)).toEqual(statuses.map(([s, fr]) => [s, fr]));
    expect(Object.entries(STATUS_LABELS.ar)).toEqual(statuses.map(([s, , ar]) => [s, ar]));
  });

  it("label each time stamp like the status it records", () => {
    const steps: Array<[string, string]> = [
      ["dispatchingAt", "dispatching"],
      ["offeredAt", "offered"],
      ["acceptedAt", "accepted"],
      ["readyForPickupAt", "ready_for_pickup"],
      ["driverArrivedPickupAt", "driver_arrived_pickup"],
      ["pickedUpAt", "picked_up"],
      ["deliveredAt", "delivered"],
      ["cancelledAt", "cancelled"],
      ["returnedAt", "returned"],
      ["failedAt", "failed"],
    ];
    for (const language of ["fr", "ar"] as const) {
      expect(Object.keys(TIMELINE_LABELS[language])).toEqual(steps.map(([step]) => step));
      for (const [step, status] of steps) {
        expect(TIMELINE_LABELS[language][step]).toBe(STATUS_LABELS[language][status]);
      }
    }
  });
});
