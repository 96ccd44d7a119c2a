// A script message's body as the engine hands it over, made from JSON. The
// engine sets the process's script machine up first: a script context made
// before it leaves later web views unable to load.
#pragma once

#include <jsc/jsc.h>
#include <webkit/webkit.h>

namespace tavro::testing {

class ScriptMessageBody {
public:
    explicit ScriptMessageBody(const char* json)
        : value_(jsc_value_new_from_json(context(), json))
    {
    }
    ~ScriptMessageBody() { g_clear_object(&value_); }
    ScriptMessageBody(const ScriptMessageBody&) = delete;
    ScriptMessageBody& operator=(const ScriptMessageBody&) = delete;
    JSCValue* get() const { return value_; }

private:
    static JSCContext* context()
    {
        static JSCContext* shared = [] {
            webkit_web_context_get_default();
            return jsc_context_new();
        }();
        return shared;
    }

    JSCValue* value_;
};

} // namespace tavro::testing
