// The readability script the off-screen reader runs in its own content
// world once the document has been parsed: it finds the page's main
// content, makes a cleaned copy of it and posts that with the page's title,
// byline and site name.
#include "deepsearch/OffscreenPageReader.h"

namespace tavro {

const std::string& OffscreenPageReader::pageTextSource()
{
    // The main content is the container with the most paragraph text (an
    // article or main element counts 1.4 times), less its share of link
    // text; the page's body when no container has any. Its copy keeps only
    // the tags that carry text and structure. The plain text is made from
    // the copy's blocks: the copy is never in the document, where its
    // innerText would be its bare text content, with the paragraphs run
    // together.
    static const std::string source = R"JS((() => {
const noise = /comment|footer|footnote|masthead|menu|nav|promo|related|share|sidebar|social|sponsor|subscribe|newsletter|cookie|banner|ad-|advert|popup|modal/i;
const keptTags = new Set(["P", "H1", "H2", "H3", "H4", "UL", "OL", "LI", "BLOCKQUOTE", "PRE", "CODE", "EM", "STRONG",
    "B", "I", "A", "FIGURE", "FIGCAPTION", "IMG", "BR", "TABLE", "TR", "TD", "TH", "TBODY", "THEAD"]);
const droppedTags = new Set(["SCRIPT", "STYLE", "NOSCRIPT", "IFRAME", "FORM", "BUTTON", "INPUT", "SVG", "NAV", "ASIDE",
    "FOOTER", "HEADER"]);
const blockTags = new Set(["P", "H1", "H2", "H3", "H4", "UL", "OL", "BLOCKQUOTE", "PRE", "FIGURE", "FIGCAPTION", "TABLE"]);
const lineTags = new Set(["LI", "TR"]);

const innerTextLength = (element) => (element.innerText || "").length;
const linkDensity = (element) => {
    const length = innerTextLength(element);
    if (!length)
        return 1;
    let links = 0;
    for (const link of element.querySelectorAll("a"))
        links += innerTextLength(link);
    return links / length;
};
const className = (element) => typeof element.className === "string" ? element.className : "";
const isNoise = (element) => noise.test((element.id || "") + " " + className(element));

const mainContent = () => {
    const candidates = [];
    let order = 0;
    for (const element of document.querySelectorAll("article, main, [role=main], div, section")) {
        const index = order++;
        if (isNoise(element))
            continue;
        let score = 0;
        for (const paragraph of element.querySelectorAll(":scope > p, :scope > div > p, :scope > section > p")) {
            const length = innerTextLength(paragraph);
            if (length > 40)
                score += length;
        }
        if (score <= 0)
            continue;
        if (element.tagName === "ARTICLE" || element.tagName === "MAIN" || element.getAttribute("role") === "main")
            score *= 1.4;
        score *= 1 - linkDensity(element);
        if (score > 0)
            candidates.push({ element, score, index });
    }
    candidates.sort((a, b) => b.score - a.score || a.index - b.index);
    return candidates.length ? candidates[0].element : (document.body || document.documentElement);
};

const cleaned = (node, isRoot) => {
    if (node.nodeType === Node.TEXT_NODE)
        return [document.createTextNode(node.data)];
    if (node.nodeType !== Node.ELEMENT_NODE)
        return [];
    if (!isRoot && isNoise(node))
        return [];
    const tag = node.tagName;
    if (droppedTags.has(tag))
        return [];
    const children = () => {
        const nodes = [];
        for (const child of node.childNodes)
            nodes.push(...cleaned(child, false));
        return nodes;
    };
    if (!keptTags.has(tag))
        return children();
    if (tag === "IMG") {
        const source = node.currentSrc || node.src;
        if (!source || source.startsWith("data:"))
            return [];
        const image = document.createElement("img");
        image.setAttribute("src", source);
        if (node.hasAttribute("alt"))
            image.setAttribute("alt", node.alt);
        return [image];
    }
    const copy = document.createElement(tag.toLowerCase());
    if (tag === "A" && node.hasAttribute("href"))
        copy.setAttribute("href", node.href);
    for (const child of children())
        copy.appendChild(child);
    return [copy];
};

const plainText = (root) => {
    const parts = [];
    const walk = (node, preformatted) => {
        if (node.nodeType === Node.TEXT_NODE) {
            parts.push(preformatted ? node.data : node.data.replace(/\s+/g, " "));
            return;
        }
        if (node.nodeType !== Node.ELEMENT_NODE)
            return;
        const tag = node.tagName;
        if (tag === "BR") {
            parts.push("\n");
            return;
        }
        const around = blockTags.has(tag) ? "\n\n" : lineTags.has(tag) ? "\n" : "";
        parts.push(around);
        for (const child of node.childNodes)
            walk(child, preformatted || tag === "PRE");
        parts.push(tag === "TD" || tag === "TH" ? " " : around);
    };
    walk(root, false);
    return parts.join("").replace(/[ \t]*\n[ \t]*/g, "\n");
};

const meta = (name) => {
    for (const element of document.querySelectorAll("meta")) {
        if (element.getAttribute("property") === name || element.getAttribute("name") === name)
            return element.getAttribute("content");
    }
    return null;
};
const firstOf = (...values) => values.find((value) => value) || null;

const post = (content) => window.webkit.messageHandlers.tavroPageText.postMessage(content);
try {
    const root = mainContent();
    const container = document.createElement("div");
    for (const node of cleaned(root, true))
        container.appendChild(node);
    const text = firstOf(plainText(container).trim(), root.innerText) || "";
    post({
        title: firstOf(meta("og:title"), document.title) || "",
        byline: firstOf(meta("author"), meta("article:author")),
        siteName: meta("og:site_name"),
        html: container.innerHTML,
        text: text.replace(/\n{3,}/g, "\n\n").trim(),
    });
} catch (error) {
    // A page too deep to walk still gives its visible text.
    const body = document.body || document.documentElement;
    post({ title: document.title || "", byline: null, siteName: null, html: "", text: ((body && body.innerText) || "").trim() });
}
})();
)JS";
    return source;
}

} // namespace tavro
