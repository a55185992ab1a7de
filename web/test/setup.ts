// Shared set-up for the page tests (jsdom).
export {};
