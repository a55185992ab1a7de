// One stand-in for the shell's page interface (window.__drovikaShell), shared by
// every page test. It answers like the real shell: granted service keys and the
// program's own commands resolve with null unless a test scripts another answer;
// other keys are refused with the shell's texts.
import grants from "../../desktop/config/grants.json";
import type { DrovikaShell, ShellEventHandler, ShellUnlisten } from "../core/bridge";

export interface ShellCall {
  cmd: string;
  args: Record<string, unknown>;
}

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export const PROGRAM_COMMANDS = [
  "show_main",
  "show_create",
  "show_active",
  "show_details",
  "show_launcher",
  "show_phone_keypad",
  "hide_phone_keypad",
  "phone_keypad_press",
  "place_floating_window",
  "nudge_floating_window",
  "reset_floating_layout",
  "hide_protected_windows",
] as const;

const grantedServices: Record<string, readonly string[]> = grants.commands;

/** True when the shell's grant data admits this "plugin:<service>|<command>" key. */
export function isGrantedServiceKey(cmd: string): boolean {
  const match = /^plugin:([^|]+)\|(.+)$/.exec(cmd);
  return match !== null && (grantedServices[match[1]!]?.includes(match[2]!) ?? false);
}

export class FakeShell implements DrovikaShell {
  label: string;
  /** Every invocation in the order received, listen and unlisten included. */
  readonly calls: ShellCall[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly failures = new Map<string, string>();
  private readonly listeners = new Map<string, Set<ShellEventHandler>>();
  private heldListens: Array<() => void> | null = null;

  constructor(label = "main") {
    this.label = label;
    this.answers.set("plugin:tray|get_by_id", (args: Record<string, unknown>) => args.id ?? null);
    this.answers.set("plugin:autostart|is_enabled", false);
  }

  /** Scripts the answer of a command (a value, or a function of the arguments). */
  answer(cmd: string, value: Answer): this {
    this.answers.set(cmd, value);
    return this;
  }

  /** Makes a command reject with an Error carrying this text until `succeed` is called. */
  fail(cmd: string, message = `${cmd} refused`): this {
    this.failures.set(cmd, message);
    return this;
  }

  succeed(cmd: string): this {
    this.failures.delete(cmd);
    return this;
  }

  /** The calls of one command, in order. */
  callsOf(cmd: string): ShellCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  /** Command names in the order received. */
  commandNames(): string[] {
    return this.calls.map((call) => call.cmd);
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const failure = this.failures.get(cmd);
    if (failure !== undefined) throw new Error(failure);
    if (cmd.startsWith("plugin:")) {
      if (!isGrantedServiceKey(cmd)) throw new Error(`Command ${cmd} not allowed by ACL`);
    } else if (!(PROGRAM_COMMANDS as readonly string[]).includes(cmd)) {
      throw new Error(`Command ${cmd} not found`);
    }
    if (!this.answers.has(cmd)) return null;
    const answer = this.answers.get(cmd);
    return typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
  }

  async listen(event: string, handler: ShellEventHandler): Promise<ShellUnlisten> {
    await this.invoke("plugin:event|listen", { event });
    if (this.heldListens) await new Promise<void>((release) => this.heldListens!.push(release));
    const handlers = this.listeners.get(event) ?? new Set<ShellEventHandler>();
    this.listeners.set(event, handlers);
    handlers.add(handler);
    return async () => {
      handlers.delete(handler);
      await this.invoke("plugin:event|unlisten", { event });
    };
  }

  /** Delivers an event to every current listener, as the shell would. */
  emit(event: string, payload: unknown = null): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** Keeps listen requests pending until `releaseListens` (a slow shell). */
  holdListens(): void {
    this.heldListens ??= [];
  }

  releaseListens(): void {
    const held = this.heldListens ?? [];
    this.heldListens = null;
    for (const release of held) release();
  }
}

/** Installs a fresh fake as window.__drovikaShell; the shared set-up removes it after each test. */
export function installFakeShell(label = "main"): FakeShell {
  const fake = new FakeShell(label);
  window.__drovikaShell = fake;
  return fake;
}

export function removeFakeShell(): void {
  delete window.__drovikaShell;
}
