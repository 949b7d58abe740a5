// What a smoke suite checks with: named checks that record a failure instead of stopping,
// a wait for a condition of the page, and an equality that says what differed.
const WAIT_MS = 15000;

export function createKit() {
  const checks = [];
  const detailOf = (error) => String((error && error.message) || error);
  return {
    checks,
    // Runs `body`; the check passes unless it throws.
    async check(name, body) {
      try {
        await body();
        checks.push({ name, ok: true });
      } catch (error) {
        checks.push({ name, ok: false, detail: detailOf(error) });
      }
    },
    fail(name, error) {
      checks.push({ name, ok: false, detail: detailOf(error) });
    },
    // Resolves with the first truthy value of `predicate()`, polled every 50 ms.
    async waitFor(predicate, what, timeoutMs = WAIT_MS) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const value = predicate();
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`${what}: not within ${timeoutMs} ms`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    equal(actual, expected, what) {
      const a = JSON.stringify(actual);
      const e = JSON.stringify(expected);
      if (a !== e) throw new Error(`${what}: got ${a}, expected ${e}`);
    },
  };
}
