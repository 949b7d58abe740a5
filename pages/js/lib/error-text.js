// The text of a failure. Back-end refusals reach the page as plain texts, thrown errors as
// Error objects; either reads as its message, never as "undefined".
export function errorText(error) {
  return (error && error.message) || String(error);
}
