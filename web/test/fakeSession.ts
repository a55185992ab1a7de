// A stand-in for the session store, for page tests that mock "core/session": signed out, no
// requests. Tests sign in by setting `token` and `user` on the store.
import { create } from "zustand";

export type FakeUser = { id: string; name?: string; mustChangePassword?: boolean };

export interface FakeSession {
  token: string | null;
  user: FakeUser | null;
  hydrated: boolean;
  loading: boolean;
  restore: () => void;
  login: (phone: string, password: string) => Promise<void>;
  logout: () => Promise<void>;
  updateUser: (partial: Partial<FakeUser>) => void;
}

/** `hydrated` tells whether the store starts as if `restore` had already run. */
export function createFakeSessionStore({ hydrated }: { hydrated: boolean }) {
  return create<FakeSession>((set, get) => ({
    token: null,
    user: null,
    hydrated,
    loading: false,
    restore: () => set({ hydrated: true }),
    login: async () => {},
    logout: async () => set({ token: null, user: null }),
    updateUser: (partial) => {
      const user = get().user;
      if (user && get().token) set({ user: { ...user, ...partial } });
    },
  }));
}
