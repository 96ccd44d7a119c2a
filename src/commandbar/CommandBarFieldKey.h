// The keys the command bar field hands to its model, made from the text
// field's editing commands. The field declares them as `CommandBarField::Key`;
// they live here so that the model does not depend on the widget.
#pragma once

namespace tavro {

// `return_` is the Return key: its plain name is a keyword of the language.
enum class CommandBarFieldKey { up, down, return_, escape, tab, backtab };

} // namespace tavro
