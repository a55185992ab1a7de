// The merchant's session, kept in local storage and shared by every window of the origin.
import { create } from "zustand";
import { apiClient, ReplyError } from "./api";
import { applyOperatorBrand, type OperatorBrand } from "./branding";
import { hideProtectedWindows } from "./bridge";
import { APP_VERSION } from "./environment";
import { isFields } from "./fields";
import { MAX_KEPT_TEXT_LENGTH, readUserMembers } from "./records";
import { setItemMakingRoom } from "./storageRelief";

export const AUTH_KEY = "drovika_merchant_desktop_auth";
export const AUTH_CHANGED_KEY = "drovika_merchant_desktop_auth_changed";
export const INVALID_SIGN_IN_REPLY = "Invalid sign-in reply";

/**
 * The user record as the pages keep it: the members they read and nothing else, so that no other
 * member, of any size, can crowd the session out of the storage.
 */
export interface SessionUser {
  id: string;
  name: string;
  logoUrl?: string | null;
  mustChangePassword?: boolean;
  operator?: OperatorBrand;
}

export interface StoredSession {
  token: string;
  user: SessionUser;
}

export interface SessionState {
  token: string | null;
  user: SessionUser | null;
  hydrated: boolean;
  loading: boolean;
  restore: () => void;
  login: (phone: string, password: string) => Promise<void>;
  logout: () => Promise<void>;
  /** With the token a 401 answered, clears the stored session only while it still holds that token. */
  setLoggedOut: (expiredToken?: string) => void;
  updateUser: (partial: Partial<SessionUser>) => void;
}

const SIGNED_OUT = { token: null, user: null } as const;

/**
 * A session needs a token text and a user with an id text (without it no order could be created
 * for the user); anything else is none. The user keeps only the members the pages read, each of
 * its type, so that no page is handed a user it cannot render.
 */
export function asSession(value: unknown): StoredSession | null {
  if (!isFields(value)) return null;
  const { token } = value;
  if (typeof token !== "string" || token === "" || token.length > MAX_KEPT_TEXT_LENGTH) return null;
  const user = readUserMembers(value.user);
  return user.id === undefined ? null : { token, user: user as SessionUser };
}

function parse(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function storedSession(): StoredSession | null {
  return asSession(parse(window.localStorage.getItem(AUTH_KEY)));
}

/** Reads the stored session, re-applying the stored operator brand first. */
function readStoredSession(): StoredSession | null {
  applyOperatorBrand();
  return storedSession();
}

function writeStoredSession(session: StoredSession | null): void {
  if (session) setItemMakingRoom(AUTH_KEY, JSON.stringify(session));
  else window.localStorage.removeItem(AUTH_KEY);
  // The stamp changes even when the content does not, so other windows always hear of it.
  setItemMakingRoom(AUTH_CHANGED_KEY, String(Date.now()));
}

function hideProtected(): void {
  void hideProtectedWindows();
}

export const useSessionStore = create<SessionState>()((set, get) => {
  function storeSession(session: StoredSession): void {
    try {
      writeStoredSession(session);
    } catch (error) {
      // Even a storage that stays full after making room keeps this page signed in.
      console.error("session not stored", error);
    }
    set({ token: session.token, user: session.user });
  }

  // Another window may have signed out, or in as someone else, since this page last heard: its
  // storage event may still be on its way. A user record is written back only over the stored
  // session it belongs to, never over a sign-out.
  function storedHolds(token: string): boolean {
    return storedSession()?.token === token;
  }

  async function refreshProfile(token: string): Promise<void> {
    const reply = readUserMembers((await apiClient.get("/auth/me")).data);
    const { token: current, user } = get();
    const { operator } = reply;
    if (current !== token || !user || !operator) return;
    if (!storedHolds(token)) return;
    applyOperatorBrand(operator);
    storeSession({ token, user: { ...user, ...reply } });
  }

  return {
    ...SIGNED_OUT,
    hydrated: false,
    loading: false,

    restore() {
      const session = readStoredSession();
      if (!session) {
        set({ ...SIGNED_OUT, hydrated: true });
        return;
      }
      set({ token: session.token, user: session.user, hydrated: true });
      refreshProfile(session.token).catch(() => undefined);
    },

    async login(phone, password) {
      set({ loading: true });
      try {
        const reply = await apiClient.post("/auth/login", {
          phone,
          password,
          role: "merchant",
          appVersion: { ...APP_VERSION },
        });
        const session = asSession(reply.data);
        if (!session) throw new ReplyError(INVALID_SIGN_IN_REPLY);
        applyOperatorBrand(session.user.operator);
        storeSession(session);
        set({ loading: false });
      } catch (error) {
        set({ loading: false });
        throw error;
      }
    },

    async logout() {
      try {
        await apiClient.post("/auth/logout");
      } catch {
        // Signing out locally does not depend on the server.
      }
      get().setLoggedOut();
    },

    setLoggedOut(expiredToken) {
      // Another window may have stored a newer session since that token was sent; its storage
      // event is on its way. That session is the origin's current one: follow it, keep it.
      const newer = expiredToken === undefined ? null : storedSession();
      if (newer && newer.token !== expiredToken) {
        set({ token: newer.token, user: newer.user });
        return;
      }
      try {
        writeStoredSession(null);
      } catch {
        // A full or failing storage must not keep this page signed in.
      }
      set({ ...SIGNED_OUT });
      hideProtected();
    },

    updateUser(partial) {
      const { token, user } = get();
      if (!token || !user || !storedHolds(token)) return;
      // The merchant profile's logo comes through here: it is read like any user member.
      storeSession({ token, user: { ...user, ...readUserMembers(partial) } });
    },
  };
});

/** Follows the session that other windows of the origin write. */
function onStorage(event: StorageEvent): void {
  if (event.key !== AUTH_KEY && event.key !== AUTH_CHANGED_KEY) return;
  const session = readStoredSession();
  if (session) {
    useSessionStore.setState({ token: session.token, user: session.user, hydrated: true });
    return;
  }
  useSessionStore.setState({ ...SIGNED_OUT, hydrated: true });
  hideProtected();
}

let following = false;

/** The page's start-up step: from now on this page follows the session other windows write. */
export function followSessionOfOtherWindows(): void {
  if (following) return;
  following = true;
  window.addEventListener("storage", onStorage);
}
