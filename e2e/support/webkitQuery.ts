// The locators of e2e/support/ui.ts inside a page that only WebDriver reaches: a script, run by
// "Execute Script", that finds the shown elements matching a chain of steps. Roles and accessible
// names follow the ARIA rules the suites rely on (implicit roles of HTML elements, aria-labelledby,
// aria-label, labels of form fields, names from content); elements hidden from assistive
// technology (aria-hidden, not rendered, visibility hidden) never match, as in Playwright.
//
// It is plain JavaScript text so that no compiler adds helpers the page does not have.

export type TextSpec = { text: string; exact: boolean } | { source: string; flags: string };

export type Step =
  | { kind: "role"; role: string; name?: TextSpec }
  | { kind: "text"; text: TextSpec }
  | { kind: "label"; text: TextSpec }
  | { kind: "withText"; text: TextSpec }
  | { kind: "css"; selector: string };

export function textSpec(text: string | RegExp, exact = false): TextSpec {
  return typeof text === "string" ? { text, exact } : { source: text.source, flags: text.flags };
}

/** Script body for Execute Script: arguments[0] is the list of steps; returns the elements. */
export const queryScript = String.raw`
const steps = arguments[0];
const norm = (s) => (s || "").replace(/\s+/g, " ").trim();
const matches = (value, spec) => {
  const v = norm(value);
  if ("source" in spec) return new RegExp(spec.source, spec.flags).test(v);
  return spec.exact ? v === norm(spec.text) : v.toLowerCase().includes(norm(spec.text).toLowerCase());
};
const hidden = (el) => {
  if (el.closest('[aria-hidden="true"]')) return true;
  if (el.getClientRects().length === 0) return true;
  return getComputedStyle(el).visibility === "hidden";
};
const inputRole = (el) => {
  const type = (el.getAttribute("type") || "text").toLowerCase();
  if (["button", "submit", "reset", "image"].includes(type)) return "button";
  if (type === "checkbox") return "checkbox";
  if (type === "radio") return "radio";
  if (type === "range") return "slider";
  if (type === "number") return "spinbutton";
  if (type === "search") return el.hasAttribute("list") ? "combobox" : "searchbox";
  if (type === "hidden") return null;
  return el.hasAttribute("list") ? "combobox" : "textbox";
};
const role = (el) => {
  const explicit = norm(el.getAttribute("role")).split(" ")[0];
  if (explicit) return explicit;
  const tag = el.localName;
  switch (tag) {
    case "button": return "button";
    case "a": case "area": return el.hasAttribute("href") ? "link" : null;
    case "input": return inputRole(el);
    case "textarea": return "textbox";
    case "select": return el.multiple || el.size > 1 ? "listbox" : "combobox";
    case "h1": case "h2": case "h3": case "h4": case "h5": case "h6": return "heading";
    case "nav": return "navigation";
    case "aside": return "complementary";
    case "main": return "main";
    case "dialog": return "dialog";
    case "ul": case "ol": case "menu": return "list";
    case "li": return "listitem";
    case "table": return "table";
    case "thead": case "tbody": case "tfoot": return "rowgroup";
    case "tr": return "row";
    case "td": return "cell";
    case "th": return "columnheader";
    case "img": return el.getAttribute("alt") === "" ? "presentation" : "img";
    case "option": return "option";
    case "progress": return "progressbar";
    case "hr": return "separator";
    case "article": return "article";
    case "fieldset": return "group";
    case "form": return "form";
    case "section": return el.hasAttribute("aria-label") || el.hasAttribute("aria-labelledby") ? "region" : null;
    case "header": return "banner";
    case "footer": return "contentinfo";
    default: return null;
  }
};
const FROM_CONTENT = new Set(["button", "link", "tab", "row", "cell", "gridcell", "columnheader", "rowheader",
  "menuitem", "menuitemcheckbox", "menuitemradio", "option", "heading", "checkbox", "radio", "switch",
  "treeitem", "tooltip", "listitem"]);
const byIds = (el, attr) => norm((el.getAttribute(attr) || "").split(/\s+/).filter(Boolean)
  .map((id) => document.getElementById(id)).filter(Boolean).map((r) => contentText(r, true)).join(" "));
const contentText = (el, includeHidden) => {
  let out = "";
  for (const node of el.childNodes) {
    if (node.nodeType === 3) { out += node.data; continue; }
    if (node.nodeType !== 1) continue;
    if (["script", "style", "template"].includes(node.localName)) continue;
    if (!includeHidden && node.getAttribute("aria-hidden") === "true") continue;
    const label = node.getAttribute("aria-label");
    let text;
    if (label) text = label;
    else if (node.localName === "img") text = node.getAttribute("alt") || "";
    else if (node.localName === "input") text = node.value || "";
    else text = contentText(node, includeHidden);
    const block = getComputedStyle(node).display !== "inline";
    out += block ? " " + text + " " : text;
  }
  return out;
};
const fieldLabels = (el) => el.labels ? [...el.labels].map((l) => contentText(l, false)).join(" ") : "";
const name = (el, r) => {
  const labelled = byIds(el, "aria-labelledby");
  if (labelled) return labelled;
  const label = norm(el.getAttribute("aria-label"));
  if (label) return label;
  // A <label for> names any labelable element, a button (a switch, say) as well as a field.
  const own = norm(fieldLabels(el));
  if (own) return own;
  if (["input", "textarea", "select"].includes(el.localName))
    return norm(el.getAttribute("title") || el.getAttribute("placeholder"));
  if (el.localName === "img") return norm(el.getAttribute("alt"));
  if (FROM_CONTENT.has(r)) return norm(contentText(el, false));
  return norm(el.getAttribute("title"));
};
const shownBelow = (scope) => [...scope.querySelectorAll("*")].filter((el) => !hidden(el));
const unique = (list) => [...new Set(list)];
let found = [document.documentElement];
for (const step of steps) {
  if (step.kind === "withText") {
    found = found.filter((el) => matches(contentText(el, false), step.text));
    continue;
  }
  const next = [];
  for (const scope of found) {
    if (step.kind === "css") {
      next.push(...scope.querySelectorAll(step.selector));
      continue;
    }
    const shown = shownBelow(scope);
    if (step.kind === "role") {
      for (const el of shown) {
        const r = role(el);
        if (r === step.role && (!step.name || matches(name(el, r), step.name))) next.push(el);
      }
    } else if (step.kind === "label") {
      for (const el of shown) {
        const own = byIds(el, "aria-labelledby") || norm(el.getAttribute("aria-label")) || norm(fieldLabels(el));
        if (own && matches(own, step.text)) next.push(el);
      }
    } else {
      const hits = shown.filter((el) => !["script", "style"].includes(el.localName) && matches(el.textContent, step.text));
      // The innermost elements that hold the text, as Playwright's getByText finds them.
      for (const el of hits) if (![...el.children].some((c) => hits.includes(c))) next.push(el);
    }
  }
  found = unique(next);
}
return found;
`;
