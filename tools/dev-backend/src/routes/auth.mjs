// Sign-in by phone and password, sign-out, the signed-in user, password change.
import { HttpError } from "../http.mjs";

export function authRoutes({ route, store, sessions }) {
  route("post", "/auth/login", async (req) => {
    const { phone, password, role } = req.body ?? {};
    if (typeof phone !== "string" || typeof password !== "string") {
      throw new HttpError(400, "Téléphone et mot de passe requis");
    }
    if (role !== undefined && role !== "merchant") throw new HttpError(403, "Ce compte n'est pas un compte commerçant");
    const merchant = store.authenticate(phone, password);
    if (!merchant) throw new HttpError(401, "Numéro de téléphone ou mot de passe incorrect");
    return { body: { token: sessions.issue(merchant._id), user: store.userRecord(merchant) } };
  });

  route("post", "/auth/logout", async (req) => {
    sessions.revoke(req.token);
    return { body: { success: true } };
  });

  route("get", "/auth/me", async (req) => ({ body: store.userRecord(store.merchant(req.merchantId)) }));

  route("post", "/auth/change-password", async (req) => {
    const { currentPassword, newPassword } = req.body ?? {};
    if (typeof currentPassword !== "string" || typeof newPassword !== "string") {
      throw new HttpError(400, "currentPassword et newPassword requis");
    }
    return { body: { success: true, user: store.changePassword(req.merchantId, currentPassword, newPassword) } };
  });
}
