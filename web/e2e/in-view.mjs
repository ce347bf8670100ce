// Puts a page element where a user would have it before a click, whatever the screen, window, fonts
// or earlier scrolling made of the page: fully in view below the sticky top bar (and above any bar
// or notification pinned to the bottom edge), with nothing moving any more. Shared by the browser
// tests (Playwright) and the window tests (WebDriver, which runs `placeInPage` as a script).

/**
 * Runs in the page. `place` is "below-bars" (reveal `element` between the bars pinned to the top and
 * bottom edges of the window, scrolling its scroll containers), "top" (scroll the page back to its
 * top) or "still" (no scrolling). Then waits until no finite animation or transition runs and the
 * element's box and the scroll position stay the same over three frames (at most five seconds),
 * and looks for a point of the element's visible part that a click reaches (the middle where it can).
 * Resolves to {x, y, offset} (the point in the window and from the element's top left corner), or
 * to {cover: "<what is in the way>"} when no such point exists.
 */
export function placeInPage(element, place) {
  const margin = 8;
  const bars = (box) => {
    let top = 0;
    let bottom = innerHeight;
    for (const bar of document.body.querySelectorAll("*")) {
      const { position } = getComputedStyle(bar);
      if ((position !== "sticky" && position !== "fixed") || bar.contains(element) || element.contains(bar)) continue;
      const edge = bar.getBoundingClientRect();
      if (edge.height === 0 || edge.height > innerHeight / 2) continue;
      if (edge.right <= box.left || edge.left >= box.right) continue;
      if (edge.top <= 0.5) top = Math.max(top, edge.bottom);
      else if (edge.bottom >= innerHeight - 0.5) bottom = Math.min(bottom, edge.top);
    }
    return { top, bottom };
  };
  const scrollers = () => {
    const found = [document.scrollingElement];
    for (let node = element.parentElement; node && node !== document.scrollingElement; node = node.parentElement) {
      if (/(auto|scroll)/.test(getComputedStyle(node).overflowY)) found.push(node);
    }
    return found;
  };
  const reveal = () => {
    element.scrollIntoView({ block: "nearest", inline: "nearest", behavior: "instant" });
    const box = element.getBoundingClientRect();
    const { top, bottom } = bars(box);
    let wanted = 0;
    if (box.top < top + margin) wanted = box.top - top - margin;
    else if (box.bottom > bottom - margin) wanted = Math.min(box.bottom - bottom + margin, box.top - top - margin);
    for (const scroller of scrollers()) {
      if (Math.abs(wanted) < 1) break;
      const before = scroller.scrollTop;
      scroller.scrollBy({ top: wanted, behavior: "instant" });
      wanted -= scroller.scrollTop - before;
    }
  };
  const settle = () =>
    new Promise((resolve) => {
      const end = Date.now() + 5000;
      let last = "";
      let same = 0;
      const frame = () => {
        const box = element.getBoundingClientRect();
        const now = [box.x, box.y, box.width, box.height, scrollX, scrollY].join();
        const moving = document
          .getAnimations()
          .some((a) => a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity);
        same = !moving && now === last ? same + 1 : 0;
        last = now;
        if (same >= 2 || Date.now() > end) resolve(same >= 2);
        else requestAnimationFrame(() => setTimeout(frame));
      };
      frame();
    });
  const name = (node) =>
    node
      ? [node.tagName.toLowerCase(), ...(node.getAttribute("class") ?? "").split(/\s+/).filter(Boolean)].join(".")
      : "nothing";

  if (place === "below-bars") reveal();
  else if (place === "top") document.scrollingElement.scrollTo({ top: 0, left: 0, behavior: "instant" });
  return settle().then((still) => {
    if (!still) return { cover: "nothing: the page is still moving" };
    const [first] = element.getClientRects();
    if (!first) return { cover: "nothing: the element is not shown" };
    const left = Math.max(first.left, 0);
    const top = Math.max(first.top, 0);
    const width = Math.min(first.right, innerWidth) - left;
    const height = Math.min(first.bottom, innerHeight) - top;
    // The middle first; where something lies over it (an overlay scroll bar over the lower half of a
    // scrolling tab strip), another point that a click reaches, as a user would aim a little higher.
    let centre;
    for (const fy of [0.5, 0.3, 0.7, 0.15, 0.85]) {
      for (const fx of [0.5, 0.3, 0.7, 0.15, 0.85]) {
        const x = Math.round(left + fx * width);
        const y = Math.round(top + fy * height);
        const hit = document.elementFromPoint(x, y);
        centre ??= `${name(hit)} at ${x},${y}`;
        if (hit && element.contains(hit)) return { x, y, offset: { x: x - first.left, y: y - first.top } };
      }
    }
    return { cover: centre };
  });
}

/** Waits until the page is still (entrances and transitions over), e.g. before a screenshot. */
export async function settle(page) {
  await page.locator("body").evaluate(placeInPage, "still");
}

/** Scrolls back to the top of the page and waits until it is still, e.g. after a change of view. */
export async function scrollToTop(page) {
  await page.locator("body").evaluate(placeInPage, "top");
}

/**
 * Clicks `locator` as a user would: reveals it below the sticky top bar, waits until the page is
 * still, then clicks at a point of it that nothing covers (Playwright's click checks that again).
 */
export async function clickInView(locator, options = {}) {
  const deadline = Date.now() + (options.timeout ?? 15000);
  for (;;) {
    const placed = await locator.evaluate(placeInPage, "below-bars");
    if (!placed.cover) {
      await locator.click({ position: placed.offset, ...options });
      return;
    }
    if (Date.now() > deadline) throw new Error(`${locator} is covered by ${placed.cover}`);
  }
}

/**
 * The distinct texts of every element `locator` matches, in page order, also for a list that keeps
 * only the rows near the view in the page: reveals the last row seen until no new text turns up.
 */
export async function collectTexts(locator) {
  const seen = [];
  for (;;) {
    const fresh = (await locator.allInnerTexts()).filter((text) => !seen.includes(text));
    if (fresh.length === 0) return seen;
    seen.push(...fresh);
    await locator.last().evaluate(placeInPage, "below-bars");
  }
}
