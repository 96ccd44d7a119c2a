#include "engine/PageScripts.h"

#include <webkit/webkit.h>

#include <memory>

namespace tavro {

namespace {

// Each source is one self-invoking function; "@HANDLER@" becomes the name of
// the message handler it posts to.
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
    function frameHost() {
        try {
            if (window.origin === "null")
                return "";
            return new URL(window.origin).hostname.replace(/^\[|\]$/g, "");
        } catch (e) {
            return "";
        }
    }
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

std::string withHandler(const char* source, const char* handler)
{
    std::string text = source;
    static constexpr std::string_view placeholder = "@HANDLER@";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
        text.replace(at, placeholder.size(), handler);
    return text;
}

struct ValueDeleter {
    void operator()(JSCValue* value) const { g_object_unref(value); }
};
using ValuePtr = std::unique_ptr<JSCValue, ValueDeleter>;

ValuePtr property(JSCValue* body, const char* name)
{
    if (!body || !jsc_value_is_object(body))
        return nullptr;
    return ValuePtr(jsc_value_object_get_property(body, name));
}

std::optional<bool> booleanProperty(JSCValue* body, const char* name)
{
    auto value = property(body, name);
    if (!value || !jsc_value_is_boolean(value.get()))
        return std::nullopt;
    return jsc_value_to_boolean(value.get());
}

std::optional<std::string> stringProperty(JSCValue* body, const char* name)
{
    auto value = property(body, name);
    if (!value || !jsc_value_is_string(value.get()))
        return std::nullopt;
    char* text = jsc_value_to_string(value.get());
    std::string result = text ? text : "";
    g_free(text);
    return result;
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
