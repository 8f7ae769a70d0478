#pragma once
// Script binding of the rich-text object and its control: a report script
// reaches the object's hidden rich-edit control through its read-only
// RichEdit property, and every published member of the control.

// Adds the binding module to the script engine's list once.
void RegisterRichTextScriptBindings();
