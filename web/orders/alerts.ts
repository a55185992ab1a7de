// TEMPORARY stand-in until the alerts module lands; replaced on merge.
export async function showNotification(_title: string, _body: string): Promise<void> {}
export async function raiseOrderAlert(_title: string, _body: string): Promise<void> {}
export async function playAlertSound(): Promise<void> {}
export function startAlarm(): void {}
export function stopAlarm(): void {}
