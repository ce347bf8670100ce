import "@testing-library/jest-dom/vitest";

// jsdom has no layout, so it cannot scroll; the views call scrollTo when they change.
window.scrollTo = () => {};
