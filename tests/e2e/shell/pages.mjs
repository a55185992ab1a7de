// Talking to the shell the way its pages do: through the page interface
// `window.__drovikaShell`, run inside a window's page by the rig.

// Invokes a shell command from the page of `label`; answers {value} or {error}.
export function invokeFrom(shell, label, command, args = {}) {
  return shell.evalIn(
    label,
    `try {
       return { value: await window.__drovikaShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}) };
     } catch (error) {
       return { error: String(error && error.message) };
     }`,
  );
}

// Records every payload of `event` that reaches the page of `label`.
export async function recordEvents(shell, label, event) {
  const name = JSON.stringify(event);
  await shell.evalIn(
    label,
    `const seen = (window.__e2eEvents ??= {});
     seen[${name}] = [];
     await window.__drovikaShell.listen(${name}, (payload) => seen[${name}].push(payload));
     return true;`,
  );
}

export function recordedEvents(shell, label, event) {
  return shell.evalIn(label, `return window.__e2eEvents?.[${JSON.stringify(event)}] ?? null;`);
}

// A page script that signs in through the main window's form, as a merchant types.
export function signInScript({ phone, password }) {
  return `
    const set = (input, value) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    };
    const [phone, password] = document.querySelectorAll("input.credential-input");
    set(phone, ${JSON.stringify(phone)});
    set(password, ${JSON.stringify(password)});
    await new Promise((resolve) => setTimeout(resolve, 50));
    document.querySelector("form.form button.primary").click();
    return true;`;
}

// A page script that signs out from the main window's home, through its side drawer.
export const signOutScript = `
  document.querySelector(".header-actions button").click();
  const deadline = performance.now() + 10000;
  while (!document.querySelector(".side-drawer .danger-text")) {
    if (performance.now() > deadline) throw new Error("the side drawer did not open");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  document.querySelector(".side-drawer .danger-text").click();
  return true;`;
