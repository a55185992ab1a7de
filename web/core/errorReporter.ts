// Reports the pages' own failures to the back end, queued in local storage so that
// nothing is lost while the back end cannot be reached.
import axios, { isAxiosError, type AxiosError, type AxiosInstance } from "axios";
import type { ResponseStep } from "./api";
import { APP_VERSION, getApiBaseUrl, getEnvironment } from "./environment";
import { useSessionStore } from "./session";

export type ErrorKind = "exception" | "request_failure" | "unhandled_rejection";
export type ErrorSeverity = "error" | "warning";

export interface AppDetails {
  name: string;
  platform: string;
  environment: string;
  version: string;
  build: string;
}

export interface RequestDetails {
  method: string;
  path?: string;
  status?: number;
  requestId?: string;
}

export interface ClientErrorEvent {
  eventId: string;
  kind: ErrorKind;
  severity: ErrorSeverity;
  message: string;
  stack?: string;
  app: AppDetails;
  context?: unknown;
  request?: RequestDetails;
  occurredAt: string;
}

export interface ReporterStorage {
  get(key: string): Promise<string | null> | string | null;
  set(key: string, value: string): Promise<void> | void;
  remove(key: string): Promise<void> | void;
}

export interface ClientErrorReporterOptions {
  endpoint: string | (() => string);
  app: string;
  platform: string;
  environment: string | (() => string);
  version: string;
  build: string;
  storage: ReporterStorage;
  authorization: () => string | null | undefined;
}

export interface CaptureOptions {
  kind?: ErrorKind;
  severity?: ErrorSeverity;
  context?: unknown;
}

export interface RequestFailureDetails {
  message: string;
  method?: string;
  path?: string;
  status?: number;
  requestId?: string;
}

/** The queue waits to be sent, at most MAX_QUEUED_EVENTS: it may make room for what must be stored. */
export const ERROR_QUEUE_PREFIX = "drovika_errors:";
export const MAX_QUEUED_EVENTS = 100;
export const MAX_BATCH_EVENTS = 20;
export const REPORT_TIMEOUT_MS = 5000;
// After a failed report the reporter waits before it posts again, twice as long after each
// failure in a row: a back end that times out or fails must not get a post per captured
// error or per API reply.
export const REPORT_RETRY_FIRST_MS = 5000;
export const REPORT_RETRY_MAX_MS = 5 * 60_000;
const MESSAGE_LIMIT = 1000;
const STACK_LIMIT = 12000;
const PATH_LIMIT = 500;
const UNKNOWN_ERROR = "Unknown application error";

const BEARER_TOKEN = /(bearer\s+)[A-Za-z0-9_.-]+/gi;
const SECRET_QUERY_VALUE = /([?&](?:token|key|password|secret)=)[^&\s]+/gi;

/** Masks bearer tokens and secret-looking query values, then cuts to `limit`. */
export function redactSecrets(text: string, limit: number): string {
  return text
    .replace(BEARER_TOKEN, "$1[REDACTED]")
    .replace(SECRET_QUERY_VALUE, "$1[REDACTED]")
    .slice(0, limit);
}

export function normalizeError(value: unknown): { message: string; stack?: string } {
  if (value instanceof Error) {
    const message = redactSecrets(value.message || value.name, MESSAGE_LIMIT);
    return typeof value.stack === "string" && value.stack !== ""
      ? { message, stack: redactSecrets(value.stack, STACK_LIMIT) }
      : { message };
  }
  if (typeof value === "string") return { message: redactSecrets(value, MESSAGE_LIMIT) };
  return { message: UNKNOWN_ERROR };
}

function randomPart(): string {
  return Math.random().toString(36).slice(2);
}

export function newErrorEventId(): string {
  return `error-${Date.now()}-${randomPart()}-${randomPart()}`;
}

/** The path of a request URL: no query, no scheme and host, masked and cut. */
export function requestPath(url: string | undefined | null): string | undefined {
  if (!url) return undefined;
  const withoutQuery = url.split("?", 1)[0] ?? "";
  const withoutOrigin = withoutQuery.replace(/^https?:\/\/[^/]*/i, "");
  return redactSecrets(withoutOrigin, PATH_LIMIT);
}

export function severityForStatus(status: number | undefined): ErrorSeverity {
  return status !== undefined && status > 0 && status < 500 ? "warning" : "error";
}

export function requestDetails(failure: AxiosError): RequestDetails {
  const details: RequestDetails = { method: (failure.config?.method ?? "get").toUpperCase() };
  const path = requestPath(failure.config?.url);
  if (path !== undefined) details.path = path;
  const status = failure.response?.status;
  if (typeof status === "number") details.status = status;
  const requestId = failure.response?.headers?.["x-request-id"];
  if (typeof requestId === "string" && requestId !== "") details.requestId = requestId;
  return details;
}

/** The axios test: any object carrying a member named `isAxiosError`. */
export function isHttpClientError(value: unknown): value is AxiosError {
  return typeof value === "object" && value !== null && "isAxiosError" in value;
}

function isEventRecord(value: unknown): value is ClientErrorEvent {
  return (
    typeof value === "object" &&
    value !== null &&
    !Array.isArray(value) &&
    typeof (value as { eventId?: unknown }).eventId === "string"
  );
}

function resolve(value: string | (() => string)): string {
  return typeof value === "function" ? value() : value;
}

function withoutEmpty<T extends object>(record: T): T {
  return Object.fromEntries(
    Object.entries(record).filter(([, value]) => value !== undefined),
  ) as T;
}

/** The wait after `failures` failed reports in a row. */
export function reportRetryDelay(failures: number): number {
  return Math.min(REPORT_RETRY_FIRST_MS * 2 ** Math.max(0, failures - 1), REPORT_RETRY_MAX_MS);
}

/**
 * Statuses that refuse the batch itself (malformed, too large, invalid): sending it again would be
 * refused again. A refused token (401, 403) is not the batch's fault: the reports of what went wrong
 * before a session expired are kept for a later post.
 */
const BATCH_REFUSALS = new Set([400, 413, 422]);

function isFinalRefusal(failure: unknown): boolean {
  const status = isAxiosError(failure) ? failure.response?.status : undefined;
  return status !== undefined && BATCH_REFUSALS.has(status);
}

/** No connection at all (offline, back end down), as opposed to a reply or a time-out. */
function isUnreachable(failure: unknown): boolean {
  return isAxiosError(failure) && failure.response === undefined && failure.code === "ERR_NETWORK";
}

export class ClientErrorReporter {
  private chain: Promise<unknown> = Promise.resolve();
  /** The report being posted; a page posts one at a time. */
  private inFlight: Promise<void> | null = null;
  private failures = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /**
   * The last failure found the back end unreachable: a reply of it ends the wait, once per run
   * of failures (an endpoint that fails while the API answers is waited out like any other).
   */
  private unreachable = false;
  private resumedByReply = false;

  constructor(private readonly options: ClientErrorReporterOptions) {}

  get endpoint(): string {
    return resolve(this.options.endpoint);
  }

  get environment(): string {
    return resolve(this.options.environment);
  }

  get storageKey(): string {
    return `${ERROR_QUEUE_PREFIX}${this.environment}:${this.options.app}`;
  }

  get appDetails(): AppDetails {
    return {
      name: this.options.app,
      platform: this.options.platform,
      environment: this.environment,
      version: this.options.version,
      build: this.options.build,
    };
  }

  get requestConfig(): { timeout: number; headers: Record<string, string> } {
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    const authorization = this.options.authorization();
    if (authorization) headers.Authorization = authorization;
    return { timeout: REPORT_TIMEOUT_MS, headers };
  }

  isReportingRequest(path: string | undefined | null): boolean {
    const normalized = requestPath(path);
    return Boolean(normalized) && this.endpoint.includes(normalized as string);
  }

  /** Runs `task` after every earlier queue task of this reporter has settled. */
  serial<T>(task: () => Promise<T> | T): Promise<T> {
    const run = this.chain.then(task, task);
    this.chain = run.catch(() => undefined);
    return run;
  }

  async read(): Promise<ClientErrorEvent[]> {
    try {
      const text = await this.options.storage.get(this.storageKey);
      if (!text) return [];
      const parsed: unknown = JSON.parse(text);
      return Array.isArray(parsed) ? parsed.filter(isEventRecord) : [];
    } catch {
      return [];
    }
  }

  async write(events: ClientErrorEvent[]): Promise<void> {
    if (events.length === 0) await this.options.storage.remove(this.storageKey);
    else await this.options.storage.set(this.storageKey, JSON.stringify(events));
  }

  capture(value: unknown, options: CaptureOptions = {}): Promise<void> {
    const { message, stack } = normalizeError(value);
    return this.queue(
      this.event({
        kind: options.kind ?? "exception",
        severity: options.severity ?? "error",
        message,
        stack,
        context: options.context,
      }),
    );
  }

  captureRequestFailure(failure: unknown): Promise<void> {
    if (!isAxiosError(failure)) return Promise.resolve();
    const request = requestDetails(failure);
    if (this.isReportingRequest(request.path)) return Promise.resolve();
    const { message, stack } = normalizeError(failure);
    return this.queue(
      this.event({
        kind: "request_failure",
        severity: severityForStatus(request.status),
        message,
        stack,
        request,
      }),
    );
  }

  captureRequest(details: RequestFailureDetails): Promise<void> {
    if (this.isReportingRequest(details.path)) return Promise.resolve();
    const request = withoutEmpty<RequestDetails>({
      method: (details.method ?? "GET").toUpperCase(),
      path: requestPath(details.path),
      status: details.status,
      requestId: details.requestId || undefined,
    });
    return this.queue(
      this.event({
        kind: "request_failure",
        severity: severityForStatus(details.status),
        message: redactSecrets(details.message, MESSAGE_LIMIT),
        request,
      }),
    );
  }

  /** The browser's fetch, reporting failed replies and network failures. */
  async fetch(input: string, init?: RequestInit): Promise<Response> {
    let response: Response;
    try {
      response = await globalThis.fetch(input, init);
    } catch (failure) {
      void this.captureRequest({
        message: normalizeError(failure).message,
        method: init?.method ?? "GET",
        path: input,
      });
      throw failure;
    }
    this.captureFetchResponse({ input, init, response });
    return response;
  }

  captureFetchResponse({
    input,
    init,
    response,
  }: {
    input: string;
    init?: RequestInit;
    response: Response;
  }): void {
    if (response.ok) {
      this.requestFlush("backEndReplied");
      return;
    }
    void this.captureRequest({
      message: `Request failed with ${response.status}`,
      method: init?.method ?? "GET",
      path: input,
      status: response.status,
      requestId: response.headers.get("x-request-id") ?? undefined,
    });
  }

  /**
   * Posts the oldest batch, or joins the post already under way; fails when the post fails.
   * A batch the back end refuses for good is dropped.
   */
  flush(): Promise<void> {
    if (this.inFlight) return this.inFlight;
    const run = this.postBatch().finally(() => {
      this.inFlight = null;
    });
    this.inFlight = run;
    return run;
  }

  /**
   * What the triggers call (a queued event, an API reply, an OK fetch): a flush now, unless a
   * failed report is being waited out, in which case the one waiting flush stays as it is.
   */
  requestFlush(reply?: "backEndReplied"): void {
    if (reply && this.unreachable) {
      this.endWait();
      this.resumedByReply = true;
    }
    if (this.retryTimer !== null) return;
    this.flush().catch(() => undefined);
  }

  /** Appends an event; it is in storage before anything waits on a post. */
  queue(event: ClientErrorEvent): Promise<void> {
    return this.serial(async () => {
      const queued = await this.read();
      await this.write([...queued, event].slice(-MAX_QUEUED_EVENTS));
    })
      .catch(() => undefined)
      .then(() => this.requestFlush());
  }

  private async postBatch(): Promise<void> {
    const batch = await this.serial(async () => (await this.read()).slice(0, MAX_BATCH_EVENTS));
    if (batch.length === 0) return;
    let refusal: { failure: unknown } | null = null;
    try {
      await axios.post(this.endpoint, { events: batch }, this.requestConfig);
    } catch (failure) {
      if (!isFinalRefusal(failure)) {
        this.waitAfter(failure);
        throw failure;
      }
      refusal = { failure };
    }
    // Accepted, or refused for good (posting it again would be refused again): it goes.
    this.answered();
    await this.remove(batch);
    if (refusal) throw refusal.failure;
  }

  /** Removes the posted events; events queued meanwhile (here or in another window) stay. */
  private remove(batch: ClientErrorEvent[]): Promise<void> {
    const posted = new Set(batch.map((event) => event.eventId));
    return this.serial(async () => {
      const current = await this.read();
      await this.write(current.filter((event) => !posted.has(event.eventId)));
    });
  }

  private waitAfter(failure: unknown): void {
    this.failures += 1;
    this.unreachable = isUnreachable(failure) && !this.resumedByReply;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.flush().catch(() => undefined);
    }, reportRetryDelay(this.failures));
  }

  private endWait(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.unreachable = false;
  }

  /** The back end answered the report (accepted or refused for good): no more waiting. */
  private answered(): void {
    this.endWait();
    this.failures = 0;
    this.resumedByReply = false;
  }

  private event(parts: Omit<ClientErrorEvent, "eventId" | "app" | "occurredAt">): ClientErrorEvent {
    return withoutEmpty<ClientErrorEvent>({
      eventId: newErrorEventId(),
      kind: parts.kind,
      severity: parts.severity,
      message: parts.message,
      stack: parts.stack,
      app: this.appDetails,
      context: parts.context,
      request: parts.request,
      occurredAt: new Date().toISOString(),
    });
  }
}

/** The last reply step of a client: flush after a reply, record a failure, pass both on. */
export function errorReportingStep(reporter: ClientErrorReporter): Required<ResponseStep> {
  return {
    reply: (response) => {
      reporter.requestFlush("backEndReplied");
      return response;
    },
    failure: (failure: unknown) => {
      void reporter.captureRequestFailure(failure);
      return Promise.reject(failure);
    },
  };
}

export function installErrorReporting(client: AxiosInstance, reporter: ClientErrorReporter): void {
  const { reply, failure } = errorReportingStep(reporter);
  client.interceptors.response.use(reply, failure);
}

const pageStorage: ReporterStorage = {
  get: (key) => window.localStorage.getItem(key),
  set: (key, value) => window.localStorage.setItem(key, value),
  remove: (key) => window.localStorage.removeItem(key),
};

export const errorReporter = new ClientErrorReporter({
  endpoint: () => `${getApiBaseUrl()}/api/client-errors`,
  app: "merchant-desktop",
  platform: APP_VERSION.platform,
  environment: () => getEnvironment(),
  version: APP_VERSION.versionName,
  build: String(APP_VERSION.versionCode),
  storage: pageStorage,
  authorization: () => {
    const token = useSessionStore.getState().token;
    return token ? `Bearer ${token}` : null;
  },
});
