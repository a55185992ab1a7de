import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { isAxiosError } from "axios";
import { Plus, Star, Trash2 } from "lucide-react";
import {
  deleteFavoriteDriver,
  describeError,
  fetchFavoriteDrivers,
  postFavoriteDriver,
  type FavoriteDriver,
} from "../core/api";
import { useDesktopI18n } from "../core/i18n";
import { LtrValue } from "../core/ui";

export const MAX_FAVORITE_DRIVERS = 2;

/** A load shows the back end's message, else the fixed text (never the HTTP client's own). */
export function loadErrorText(error: unknown, fallback: string): string {
  const message = isAxiosError(error)
    ? (error.response?.data as { error?: { message?: unknown } } | undefined)?.error?.message
    : undefined;
  return typeof message === "string" && message ? message : fallback;
}

export interface FavoriteDriversState {
  drivers: FavoriteDriver[];
  phone: string;
  error: string;
  saving: boolean;
  setPhone: (phone: string) => void;
  submit: (event: FormEvent<HTMLFormElement>) => void;
  remove: (driverId: string) => void;
}

export function useFavoriteDrivers(): FavoriteDriversState {
  const { language, t } = useDesktopI18n();
  const [drivers, setDrivers] = useState<FavoriteDriver[]>([]);
  const [phone, setPhoneState] = useState("");
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const typed = useRef("");
  const live = useRef(true);

  const setPhone = useCallback((value: string) => {
    typed.current = value;
    setPhoneState(value);
  }, []);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    fetchFavoriteDrivers().then(
      (list) => {
        if (!live.current) return;
        setDrivers(list);
        setError("");
      },
      (failure: unknown) => {
        if (live.current) setError(loadErrorText(failure, t.favoriteDriverError));
      },
    );
    // Reloaded on every change of language, so a load error reads in the new one.
  }, [language, t]);

  const change = useCallback(
    async (request: () => Promise<FavoriteDriver[]>, onDone: () => void = () => {}) => {
      setSaving(true);
      try {
        const list = await request();
        if (!live.current) return;
        setDrivers(list);
        setError("");
        onDone();
      } catch (failure) {
        if (live.current) setError(describeError(failure, t.favoriteDriverError));
      } finally {
        if (live.current) setSaving(false);
      }
    },
    [t],
  );

  const submit = useCallback(
    (event: FormEvent<HTMLFormElement>) => {
      event.preventDefault();
      const sent = typed.current;
      if (!sent.trim()) return;
      // The field is emptied only when it still holds what was sent: a number typed meanwhile stays.
      void change(
        () => postFavoriteDriver(sent),
        () => {
          if (typed.current === sent) setPhone("");
        },
      );
    },
    [change, setPhone],
  );

  const remove = useCallback((driverId: string) => void change(() => deleteFavoriteDriver(driverId)), [change]);

  return { drivers, phone, error, saving, setPhone, submit, remove };
}

export function FavoriteDriverList({
  drivers,
  saving,
  remove,
}: {
  drivers: FavoriteDriver[];
  saving: boolean;
  remove: (driverId: string) => void;
}) {
  const { t } = useDesktopI18n();
  if (drivers.length === 0) return <div className="empty-inline">{t.noFavoriteDrivers}</div>;
  return (
    <>
      {drivers.map((driver) => (
        <div key={driver._id} className="favorite-driver">
          <div>
            <strong>{driver.name}</strong>
            <span>
              <LtrValue>{driver.phone}</LtrValue>
            </span>
          </div>
          <button
            type="button"
            className="ghost icon-only danger-icon"
            aria-label="Remove"
            disabled={saving}
            onClick={() => remove(driver._id)}
          >
            <Trash2 size={16} />
          </button>
        </div>
      ))}
    </>
  );
}

export function FavoriteDriverForm({
  phone,
  setPhone,
  saving,
  full,
  submit,
}: {
  phone: string;
  setPhone: (phone: string) => void;
  saving: boolean;
  full: boolean;
  submit: (event: FormEvent<HTMLFormElement>) => void;
}) {
  const { t } = useDesktopI18n();
  // Enter submits the form even with the button disabled; the form itself refuses then.
  const refused = saving || full || !phone.trim();
  return (
    <form className="favorite-form" onSubmit={(event) => (refused ? event.preventDefault() : submit(event))}>
      <input
        dir="ltr"
        inputMode="tel"
        placeholder={t.favoriteDriverPhone}
        value={phone}
        onChange={(event) => setPhone(event.target.value)}
      />
      <button type="submit" className="secondary" disabled={refused}>
        <Plus size={16} /> {t.addFavoriteDriver}
      </button>
    </form>
  );
}

export function FavoriteDrivers() {
  const { t } = useDesktopI18n();
  const { drivers, phone, error, saving, setPhone, submit, remove } = useFavoriteDrivers();
  return (
    <section className="web-panel favorite-panel">
      <div className="section-head">
        <h2>
          <Star size={18} /> {t.favoriteDrivers}
        </h2>
      </div>
      <p>{t.favoriteDriversHint}</p>
      <div className="favorite-list">
        <FavoriteDriverList drivers={drivers} saving={saving} remove={remove} />
      </div>
      <FavoriteDriverForm
        phone={phone}
        setPhone={setPhone}
        saving={saving}
        full={drivers.length >= MAX_FAVORITE_DRIVERS}
        submit={submit}
      />
      {error && <p className="form-error">{error}</p>}
    </section>
  );
}
