/** Runs tasks at most `count` at a time, the others waiting in the order they came. */
export function taskSlots(count: number): <T>(task: () => Promise<T>) => Promise<T> {
  let busy = 0;
  const waiting: (() => void)[] = [];
  return async (task) => {
    if (busy < count) busy += 1;
    else await new Promise<void>((resolve) => waiting.push(resolve));
    try {
      return await task();
    } finally {
      // The slot passes straight to the next task, or is freed.
      const next = waiting.shift();
      if (next) next();
      else busy -= 1;
    }
  };
}
