#pragma once
// Character and paragraph attributes held by value, bound to no window. A
// rich-edit control's own attribute objects send a message for every value
// read; copied into one of these they are read at once and can be kept,
// compared or written back to another control or paragraph.
#include <array>

#include "classlib/core/Persistent.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"

// The face of a text and its colour; its size is the caller's business.
class TTextAttributes : public TPersistent {
    XMLT_CLASS(TTextAttributes, TPersistent)
    TTextAttributes() = default;

    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset value) { charset_ = value; }
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; }
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles value) { style_ = value; }
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch value) { pitch_ = value; }

private:
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    String name_;
    TFontStyles style_;
    TFontPitch pitch_ = fpDefault;
};

// A paragraph's layout. Indents and tab stops are in points.
class TParaAttributes : public TPersistent {
    XMLT_CLASS(TParaAttributes, TPersistent)
    TParaAttributes() = default;

    static constexpr int kMaxTabs = 32;

    // 0 left, 1 right, 2 centre, 3 justified.
    int Alignment() const { return alignment_; }
    void SetAlignment(int value) { alignment_ = value; }
    // The first line's indent; LeftIndent is the other lines' indent from it.
    int FirstIndent() const { return firstIndent_; }
    void SetFirstIndent(int value) { firstIndent_ = value; }
    int LeftIndent() const { return leftIndent_; }
    void SetLeftIndent(int value) { leftIndent_ = value; }
    int RightIndent() const { return rightIndent_; }
    void SetRightIndent(int value) { rightIndent_ = value; }
    // 0 none, 1 bullets.
    int Numbering() const { return numbering_; }
    void SetNumbering(int value) { numbering_ = value; }
    // Tab stops 0 to TabCount - 1 are set; an index out of 0..31 reads 0
    // and is not written.
    int TabCount() const { return tabCount_; }
    void SetTabCount(int value) { tabCount_ = value < 0 ? 0 : value > kMaxTabs ? kMaxTabs : value; }
    int Tab(int index) const { return index >= 0 && index < kMaxTabs ? tabs_[static_cast<size_t>(index)] : 0; }
    void SetTab(int index, int value)
    {
        if (index >= 0 && index < kMaxTabs)
            tabs_[static_cast<size_t>(index)] = value;
    }

private:
    int alignment_ = 0;
    int firstIndent_ = 0;
    int leftIndent_ = 0;
    int rightIndent_ = 0;
    int numbering_ = 0;
    int tabCount_ = 0;
    std::array<int, kMaxTabs> tabs_{};
};
