#include "engine/PageScripts.h"

#include "engine/ScriptMessageValues.h"
#include "platform/Uuid.h"

#include <webkit/webkit.h>

#include <memory>

#include <sys/random.h>

namespace tavro {

namespace {

// Each source is one self-invoking function; "@HANDLER@" becomes the name of
// the message handler it posts to, and the other "@…@" names the common
// parts below (`withHandler`).

// The host of the frame's origin as our world sees it (the page cannot
// change what it reads there); empty for an opaque origin.
constexpr const char* frameHostFunction = R"JS(function frameHost() {
        try {
            if (window.origin === "null")
                return "";
            return new URL(window.origin).hostname.replace(/^\[|\]$/g, "");
        } catch (e) {
            return "";
        }
    })JS";

// How a frame script of our world starts: its handler (none: it does
// nothing), and the frame it runs in.
constexpr const char* framePreamble = R"JS(var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.@HANDLER@;
    if (!handler)
        return;
    var isTop = window === window.top;
    @FRAME_HOST@
    var host = frameHost();)JS";

constexpr const char* resultPageStyleTemplate = R"JS((function () {
    var host = (location.hostname || "").toLowerCase();
    if (!/^(www\.)?google(\.[a-z]{2,3}){1,2}$/.test(host))
        return;
    if (location.pathname.indexOf("/search") !== 0)
        return;
    var style = document.createElement("style");
    style.textContent = "header[role=banner], [role=banner], #searchform, #tsf, #sfcnt { overflow: visible !important; }"
        + " #sfcnt { margin-top: 12px !important; }";
    if (document.documentElement)
        document.documentElement.appendChild(style);
    else
        document.addEventListener("DOMContentLoaded", function () { document.documentElement.appendChild(style); });
})();)JS";

constexpr const char* firstPaintTemplate = R"JS((function () {
    var sent = false;
    function post() {
        if (sent)
            return;
        sent = true;
        try {
            window.webkit.messageHandlers.@HANDLER@.postMessage(1);
        } catch (e) { }
    }
    try {
        new PerformanceObserver(function (list) {
            list.getEntries().forEach(function (entry) {
                if (entry.name === "first-contentful-paint")
                    post();
            });
        }).observe({ type: "paint", buffered: true });
    } catch (e) { }
    document.addEventListener("DOMContentLoaded", function () {
        requestAnimationFrame(function () { requestAnimationFrame(post); });
    });
})();)JS";

// The key is only read to decide whether the event counts; it is never sent.
// The frame travels in the body because the engine's message does not say
// which frame posted it.
constexpr const char* inputSignalTemplate = R"JS((function () {
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.@HANDLER@;
    if (!handler)
        return;
    var pressed = false;
    var browserKeys = ["Escape", "Meta", "Control", "Alt", "Shift", "CapsLock", "Fn", "FnLock", "OS", "Hyper", "Super"];
    @FRAME_HOST@
    function post(event) {
        try {
            handler.postMessage({ trusted: event.isTrusted === true, isMainFrame: window === window.top, frameHost: frameHost() });
        } catch (e) { }
    }
    function listen(type, counts) {
        window.addEventListener(type, function (event) {
            if (counts(event))
                post(event);
        }, true);
    }
    function press(event) {
        if (event.isTrusted === true)
            pressed = true;
        return true;
    }
    listen("pointerdown", press);
    listen("mousedown", press);
    listen("keydown", function (event) {
        if (event.repeat || event.metaKey || event.ctrlKey)
            return false;
        return browserKeys.indexOf(event.key) < 0;
    });
    listen("mouseup", function () { return pressed; });
    listen("click", function () { return pressed; });
})();)JS";

constexpr const char* declaredIconTemplate = R"JS((function () {
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.@HANDLER@;
    if (!handler)
        return;
    var last = null;
    function iconAddress() {
        var links = document.getElementsByTagName("link");
        for (var i = 0; i < links.length; i++) {
            var words = (links[i].getAttribute("rel") || "").toLowerCase().split(/\s+/);
            if (words.indexOf("icon") >= 0)
                return links[i].href || null;
        }
        return null;
    }
    function report() {
        var address = iconAddress();
        if (!address || address === last)
            return;
        last = address;
        try {
            handler.postMessage({ icon: address, isMainFrame: window === window.top });
        } catch (e) { }
    }
    report();
    if (document.head && typeof MutationObserver === "function")
        new MutationObserver(report).observe(document.head, { childList: true, subtree: true, attributes: true, attributeFilter: ["href", "rel"] });
})();)JS";

// Every report carries the frame it comes from (whether it is the top frame,
// and the host of its origin), since the engine's message names no frame.
// Each is posted from an event listener that runs before the navigation it
// announces asks for its decision, so the report is always there first:
// - "document": a document of this frame started (and whether the engine
//   offers the Navigation API here; without it "navigate" never comes);
// - "navigate": this frame is about to navigate (the Navigation API's event,
//   fired only for navigations a document of the same origin started);
// - "link" and "form": a link or form in this frame starts a navigation of
//   the frame it targets ("self", "top", "parent", "new" or "named");
// - "frame": a frame element in this document was added or given a new
//   address, so a child frame is about to load it. These come from a
//   mutation observer, which runs after the load asked; FrameAttribution
//   waits for them with a round trip through the page.
// Events the page makes up are not trusted and are ignored, except clicks:
// a scripted click on a link navigates just as a real one.
constexpr const char* frameReportTemplate = R"JS((function () {
    @FRAME_PREAMBLE@
    function post(kind, fields) {
        fields = fields || {};
        fields.kind = kind;
        fields.isMainFrame = isTop;
        fields.frameHost = host;
        try {
            handler.postMessage(fields);
        } catch (e) { }
    }
    function absolute(address) {
        try {
            return new URL(address, document.baseURI).href;
        } catch (e) {
            return null;
        }
    }
    function baseTarget() {
        var base = document.querySelector("base[target]");
        return base ? base.getAttribute("target") : "";
    }
    function targetOf(name) {
        if (name === null || name === undefined || name === "")
            name = baseTarget() || "";
        var keyword = name.toLowerCase();
        if (keyword === "" || keyword === "_self")
            return isTop ? "top" : "self";
        if (keyword === "_top")
            return "top";
        if (keyword === "_parent")
            return (isTop || window.parent === window.top) ? "top" : "parent";
        if (keyword === "_blank")
            return "new";
        if (window.name === name)
            return isTop ? "top" : "self";
        return "named";
    }
    post("document", { url: location.href, navigationAPI: typeof navigation === "object" && navigation !== null });

    if (typeof navigation === "object" && navigation !== null) {
        navigation.addEventListener("navigate", function (event) {
            if (event.isTrusted !== true || !event.destination)
                return;
            post("navigate", { url: event.destination.url, target: isTop ? "top" : "self" });
        }, true);
    }
    window.addEventListener("click", function (event) {
        var element = event.target;
        if (!element || !element.closest)
            return;
        var link = element.closest("a[href], area[href]");
        if (!link || typeof link.href !== "string")
            return;
        post("link", { url: link.href, target: targetOf(link.getAttribute("target")) });
    }, true);
    function postForm(form, submitter) {
        if (!form || form.tagName !== "FORM")
            return;
        var action = submitter && submitter.hasAttribute && submitter.hasAttribute("formaction")
            ? submitter.formAction : form.action;
        var target = submitter && submitter.hasAttribute && submitter.hasAttribute("formtarget")
            ? submitter.getAttribute("formtarget") : form.getAttribute("target");
        var address = absolute(action || location.href);
        if (address)
            post("form", { url: address, target: targetOf(target) });
    }
    window.addEventListener("submit", function (event) {
        if (event.isTrusted === true)
            postForm(event.target, event.submitter);
    }, true);
    // A script's form.submit() fires no submit event; building its entries does.
    window.addEventListener("formdata", function (event) {
        if (event.isTrusted === true)
            postForm(event.target, null);
    }, true);

    function frameAddress(element) {
        var tag = element.tagName;
        if (tag === "IFRAME" || tag === "FRAME") {
            if (tag === "IFRAME" && element.hasAttribute("srcdoc"))
                return "about:srcdoc";
            var source = element.getAttribute("src");
            return source ? absolute(source) : "about:blank";
        }
        if (tag === "OBJECT" && element.getAttribute("data"))
            return absolute(element.getAttribute("data"));
        if (tag === "EMBED" && element.getAttribute("src"))
            return absolute(element.getAttribute("src"));
        return null;
    }
    function postFrame(element) {
        var address = frameAddress(element);
        if (address)
            post("frame", { url: address, target: "child" });
    }
    function postFramesIn(node) {
        if (node.nodeType !== 1)
            return;
        if (/^(IFRAME|FRAME|OBJECT|EMBED)$/.test(node.tagName))
            postFrame(node);
        if (node.querySelectorAll)
            node.querySelectorAll("iframe, frame, object, embed").forEach(postFrame);
    }
    if (typeof MutationObserver === "function") {
        new MutationObserver(function (records) {
            records.forEach(function (record) {
                if (record.type === "attributes")
                    postFrame(record.target);
                else
                    record.addedNodes.forEach(postFramesIn);
            });
        }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ["src", "srcdoc", "data"] });
    }
})();)JS";

// In the page's world, in every frame, before any script of the page: each
// call of alert, confirm, prompt and getUserMedia is announced to the
// frame's script in our world just before it asks the engine, and again once
// it has returned or its promise has settled. Everything the wrapper uses is
// taken before the page runs, and nothing of the page runs between the
// announcement and the call. The event names are made up for each run of
// the program and appear only inside this closure, never in a function the
// page can reach and print. A call nobody heard is refused, as a dialog the
// engine blocks or a refused camera.
constexpr const char* frameAskWrapperTemplate = R"JS((function () {
    "use strict";
    var askEvent = "@ASK@";
    var endEvent = "@END@";
    var apply = Reflect.apply;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var Announcement = CustomEvent;
    var then = Promise.prototype.then;
    var rejected = Promise.reject;
    var PromiseType = Promise;
    var Refusal = DOMException;
    var target = window;
    var calls = 0;
    function announce(type, request, call) {
        var event = new Announcement(type, { __proto__: null, detail: request + " " + call, cancelable: true });
        return !apply(dispatch, target, [event]);
    }
    function wrapDialog(name, refusal) {
        var original = target[name];
        if (typeof original !== "function")
            return;
        target[name] = function () {
            var call = "" + (++calls);
            if (!announce(askEvent, "dialog", call))
                return refusal;
            try {
                return apply(original, this === undefined || this === null ? target : this, arguments);
            } finally {
                announce(endEvent, "dialog", call);
            }
        };
    }
    wrapDialog("alert", undefined);
    wrapDialog("confirm", false);
    wrapDialog("prompt", null);
    var media = typeof MediaDevices === "function" ? MediaDevices.prototype : null;
    var getUserMedia = media ? media.getUserMedia : null;
    if (typeof getUserMedia !== "function")
        return;
    media.getUserMedia = function () {
        var call = "" + (++calls);
        if (!announce(askEvent, "capture", call))
            return apply(rejected, PromiseType, [new Refusal("The request is not allowed.", "NotAllowedError")]);
        var ended = false;
        var end = function () {
            if (ended)
                return;
            ended = true;
            announce(endEvent, "capture", call);
        };
        var result;
        try {
            result = apply(getUserMedia, this, arguments);
        } catch (error) {
            end();
            throw error;
        }
        // A page that breaks its promises' "then" leaves the call under way
        // for good, which only keeps later requests of other frames unknown.
        try {
            apply(then, result, [end, end]);
        } catch (error) { }
        return result;
    };
})();)JS";

// In our world, in every frame: hears the wrapper's announcements (a
// listener of ours on the window, added before any of the page's) and posts
// each with the frame it comes from, the document's own token and the
// call's number. Cancelling the event tells the wrapper it was heard. A
// document unloaded for good ends its calls.
constexpr const char* frameAskTemplate = R"JS((function () {
    @FRAME_PREAMBLE@
    var token = Math.random().toString(36).slice(2) + Date.now().toString(36);
    function post(step, detail) {
        var parts = typeof detail === "string" ? detail.split(" ") : [];
        try {
            handler.postMessage({ step: step, request: parts[0] || "", call: parts[1] || "", document: token,
                isMainFrame: isTop, frameHost: host });
            return true;
        } catch (e) {
            return false;
        }
    }
    window.addEventListener("@ASK@", function (event) {
        if (post("ask", event.detail))
            event.preventDefault();
    }, true);
    window.addEventListener("@END@", function (event) {
        post("end", event.detail);
    }, true);
    window.addEventListener("pagehide", function (event) {
        if (event.isTrusted === true && !event.persisted)
            post("gone", "");
    }, true);
})();)JS";

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// The source with the frame scripts' common parts, its handler's name and
// the announcement names filled in.
std::string withHandler(const char* source, const char* handler)
{
    std::string text = source;
    replaceAll(text, "@FRAME_PREAMBLE@", framePreamble);
    replaceAll(text, "@HANDLER@", handler);
    replaceAll(text, "@FRAME_HOST@", frameHostFunction);
    replaceAll(text, "@ASK@", frameAskEvents().ask);
    replaceAll(text, "@END@", frameAskEvents().end);
    return text;
}

// Made once and never freed: every user-content manager of the run shares them.
WebKitUserScript* makeScript(const std::string& source, WebKitUserContentInjectedFrames frames,
    WebKitUserScriptInjectionTime time, const char* world)
{
    if (world)
        return webkit_user_script_new_for_world(source.c_str(), frames, time, world, nullptr, nullptr);
    return webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr);
}

} // namespace

std::string resultPageStyleSource()
{
    return resultPageStyleTemplate;
}

std::string firstPaintSource()
{
    return withHandler(firstPaintTemplate, firstPaintHandler);
}

std::string inputSignalSource()
{
    return withHandler(inputSignalTemplate, inputHandler);
}

std::string declaredIconSource()
{
    return withHandler(declaredIconTemplate, iconHandler);
}

std::string frameReportSource()
{
    return withHandler(frameReportTemplate, frameReportHandler);
}

std::string frameAskWrapperSource()
{
    return withHandler(frameAskWrapperTemplate, frameAskHandler);
}

std::string frameAskSource()
{
    return withHandler(frameAskTemplate, frameAskHandler);
}

const FrameAskEvents& frameAskEvents()
{
    // Made up once per run from the system's random source: a name no page
    // can learn or guess cannot be dispatched by one. The program's own
    // sources are public, so no fixed name would do.
    static const FrameAskEvents events = [] {
        std::string secret;
        unsigned char bytes[16];
        if (getrandom(bytes, sizeof bytes, 0) == ssize_t(sizeof bytes)) {
            static constexpr char digits[] = "0123456789abcdef";
            for (unsigned char byte : bytes) {
                secret += digits[byte >> 4];
                secret += digits[byte & 15];
            }
        } else {
            secret = Uuid::random().string();
        }
        return FrameAskEvents { secret + "-ask", secret + "-end" };
    }();
    return events;
}

WebKitUserScript* resultPageStyleScript()
{
    static WebKitUserScript* script = makeScript(resultPageStyleSource(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
    return script;
}

WebKitUserScript* firstPaintScript()
{
    static WebKitUserScript* script = makeScript(firstPaintSource(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
    return script;
}

WebKitUserScript* inputSignalScript()
{
    static WebKitUserScript* script = makeScript(inputSignalSource(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pageScriptWorld);
    return script;
}

WebKitUserScript* declaredIconScript()
{
    static WebKitUserScript* script = makeScript(declaredIconSource(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, pageScriptWorld);
    return script;
}

WebKitUserScript* frameReportScript()
{
    static WebKitUserScript* script = makeScript(frameReportSource(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pageScriptWorld);
    return script;
}

WebKitUserScript* frameAskWrapperScript()
{
    static WebKitUserScript* script = makeScript(frameAskWrapperSource(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
    return script;
}

WebKitUserScript* frameAskScript()
{
    static WebKitUserScript* script = makeScript(frameAskSource(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pageScriptWorld);
    return script;
}

std::optional<InputSignal> trustedInputFrom(JSCValue* body)
{
    if (booleanProperty(body, "trusted") != true)
        return std::nullopt;
    InputSignal signal;
    // Our script always sends the frame; without it the press counts as the
    // top frame's, with no host.
    signal.isMainFrame = booleanProperty(body, "isMainFrame").value_or(true);
    signal.frameHost = stringProperty(body, "frameHost");
    return signal;
}

std::optional<Url> declaredIconFrom(JSCValue* body)
{
    if (booleanProperty(body, "isMainFrame") != true)
        return std::nullopt;
    auto address = stringProperty(body, "icon");
    if (!address)
        return std::nullopt;
    return Url::parse(*address);
}

} // namespace tavro
