/*
 * Holds an XML document as a tree of nodes, builds it from parser events and writes it back as
 * text. A node list owns its nodes and each node points back to its list, so adding a node that
 * sits elsewhere moves it; deep trees are walked, written and freed with explicit stacks instead
 * of recursion. The document reads from its XML lines if there are some and otherwise from its
 * file, and it acts as the parser's sink: start tags push an element, end tags pop it, other
 * content joins the current element. The finished tree becomes the active document only after the
 * whole parse has succeeded, and closing may save it first.
 */
#include "xml/ZVXmlDoc.h"

#include <cstring>
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/core/Variant.h"
#include "classlib/core/Scoped.h"
#include "xml/ZVFcnHTML.h"
#include "xml/ZVXmlFile.h"
#include "xml/ZVfcnString.h"

namespace {

// Being marked as not returning, it lets functions with a result end in a call to it without a
// return statement.
[[noreturn]] void Error(const String& message)
{
    throw EZVXMLDocError(message);
}

// Refuses empty names and names with white space, which would fall apart when written: "a b" would
// be read back as the name a and something after it. Other characters are not checked.
void CheckNodeName(const String& name)
{
    if (name.empty() || name.find_first_of(" \t\r\n") != String::npos)
        Error(ZVXmlConst::SInvalidParameter);
}

void SetOwnerDocumentOfSubtree(TZVXMLNode* node, TZVXMLDocument* document)
{
    node->SetOwnerDocument(document);
}

// A list may hold empty places (SetCount makes them); every walk skips them.
TZVXMLNode* FirstNode(const TZVXMLNodeList* list)
{
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            if (TZVXMLNode* node = list->Get(i))
                return node;
    return nullptr;
}

// Counts occupied places, so the result can be lower than the list's Count(). A list that does not
// exist counts as zero.
int NodeCount(const TZVXMLNodeList* list)
{
    int count = 0;
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            count += list->Get(i) != nullptr;
    return count;
}

} // namespace

// ---------------------------------------------------------------- TZVXMLNode

void TZVXMLNode::CheckChild(int, TZVXMLNode*) {}

// The base class has no parent field and just passes the parent's document to the whole subtree,
// or null for no parent. Classes that store a parent set it first and then call this.
void TZVXMLNode::SetParentNode(TZVXMLNode* node)
{
    SetOwnerDocumentOfSubtree(this, node ? node->OwnerDocument() : nullptr);
}

String TZVXMLNode::NodeName() const
{
    switch (NodeType()) {
    case ntElement:
    case ntAttribute:
    case ntProcessingInstr: return InternalValue();
    case ntText: return "#text";
    case ntCData: return "#cdata-section";
    case ntComment: return "#comment";
    case ntDocument: return "#document";
    case ntDocFragment: return "#document-fragment";
    default: return String();
    }
}

String TZVXMLNode::LocalName() const
{
    if (NodeType() == ntElement || NodeType() == ntAttribute)
        return StripNamePrefix(InternalValue());
    return String();
}

// The view points into the node's own name, so it is valid until the node is renamed or freed. The
// name index of a list uses such views as keys.
std::string_view TZVXMLNode::NodeNameView() const
{
    switch (NodeType()) {
    case ntElement:
    case ntAttribute:
    case ntProcessingInstr: {
        const String* name = OwnName();
        return name ? std::string_view(*name) : std::string_view();
    }
    case ntText: return "#text";
    case ntCData: return "#cdata-section";
    case ntComment: return "#comment";
    case ntDocument: return "#document";
    case ntDocFragment: return "#document-fragment";
    default: return {};
    }
}

// Cuts at the first colon: "a:b" gives "b", "a:b:c" gives "b:c", and a name without a colon is its
// own local name.
std::string_view TZVXMLNode::LocalNameView() const
{
    if (NodeType() != ntElement && NodeType() != ntAttribute)
        return {};
    const std::string_view name = NodeNameView();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The index of the holding list is keyed by views into the old name, which a rename leaves
// dangling or wrong. Dropping it makes the next lookup build a new one.
void TZVXMLNode::Renamed()
{
    if (holder_)
        holder_->DropIndex();
}

// True for an element whose one child is text or CDATA, and also for an element that has no child
// list yet.
bool TZVXMLNode::IsTextElement() const
{
    if (NodeType() != ntElement)
        return false;
    TZVXMLNodeList* children = InternalChildList();
    if (!children)
        return true;
    // A list that is there but holds no node (read on a leaf, or its last
    // child deleted) is no single text child.
    if (NodeCount(children) != 1)
        return false;
    int type = FirstNode(children)->NodeType();
    return type == ntText || type == ntCData;
}

String TZVXMLNode::Text() const
{
    switch (NodeType()) {
    case ntElement: {
        if (!IsTextElement())
            Error(Format(ZVXmlConst::SNotSingleTextNode, InternalValue()));
        // An element without a child list passes the test above and has no node to read, hence the
        // empty string.
        TZVXMLNode* text = FirstNode(InternalChildList());
        return text ? text->InternalValue() : String();
    }
    case ntAttribute: {
        TZVXMLNode* text = FirstNode(InternalChildList());
        return text ? text->InternalValue() : String();
    }
    case ntText:
    case ntCData:
    case ntComment: return InternalValue();
    case ntProcessingInstr: return InternalData();
    default: return String();
    }
}

void TZVXMLNode::SetText(const String& value)
{
    switch (NodeType()) {
    case ntElement:
    case ntAttribute: {
        // The test has to come before ChildNodes(): that call creates a missing list, and an
        // element with an empty list no longer counts as a text element.
        if (NodeType() == ntElement && !IsTextElement())
            Error(Format(ZVXmlConst::SNotSingleTextNode, InternalValue()));
        // A single existing node keeps its kind and takes the new value, so CDATA stays CDATA.
        // Without one a text node is added.
        TZVXMLNodeList* children = ChildNodes();
        if (NodeCount(children) == 1)
            FirstNode(children)->SetInternalValue(value);
        else
            children->Add(new TZVXmlTextNode(value));
        break;
    }
    case ntText:
    case ntCData:
    case ntComment: SetInternalValue(value); break;
    case ntProcessingInstr: SetInternalData(value); break;
    case ntDocument: Error(Format(ZVXmlConst::SInvalidNodeOperation, "DOCUMENT"));
    default: break;
    }
}

// A null value removes the attribute, an existing one gets new text in place and keeps its
// position, and a new one goes to the end. Nodes that have no attribute list are passed over
// without an error.
void TZVXMLNode::SetAttribute(const String& name, const Variant& value)
{
    TZVXMLNodeList* attributes = AttributeNodes();
    if (!attributes)
        return;
    if (VarIsNull(value)) {
        attributes->Remove(name);
        return;
    }
    String text = VarToStr(value);
    if (TZVXMLNode* existing = attributes->FindNode(name)) {
        existing->SetText(text);
        return;
    }
    auto* attribute = new TZVXmlAttributeNode(name, text);
    {
        // Add can raise, for instance at the list's size limit, and then the attribute belongs to
        // nobody and is freed here. Once Add has returned, the list owns it and the guard must be
        // dismissed.
        TScopeExit undoOnError([&] { delete attribute; });
        attributes->Add(attribute);
        undoOnError.Dismiss();
    }
}

// Counts the parents: the document node is at 0, the top element at 1 and its children at 2.
int TZVXMLNode::Level() const
{
    int level = 0;
    for (TZVXMLNode* p = ParentNode(); p; p = p->ParentNode())
        ++level;
    return level;
}

// Walks the subtree with a stack of its own: a document nested a few
// hundred thousand levels deep would overflow the thread's stack.
void TZVXMLNode::SetOwnerDocument(TZVXMLDocument* document)
{
    std::vector<TZVXMLNode*> pending{this};
    while (!pending.empty()) {
        TZVXMLNode* node = pending.back();
        pending.pop_back();
        node->ownerDocument_ = document;
        // The attribute list is walked as well as the children, and attributes have child lists of
        // their own, so the text nodes holding attribute values get the document too.
        for (TZVXMLNodeList* list : {node->InternalAttributeList(), node->InternalChildList()})
            for (int i = 0; list && i < list->Count(); ++i)
                if (TZVXMLNode* item = list->Get(i))
                    pending.push_back(item);
    }
}

// Writes the subtree without recursion: a stack of nodes to write, where an
// element met again after its children stands for its end tag.
void TZVXMLNode::SaveToStream(TStream* stream, bool childrenOnly)
{
    if (NodeType() != ntElement && NodeType() != ntDocument)
        return;
    // With poIgnoreXMLReferences the parser leaves references undecoded in the text. Escaping them
    // again would turn a stored "&amp;" into "&#38;amp;", so such text is written as it stands.
    const bool escape = !(ownerDocument_ && ownerDocument_->ParseOptions().Contains(poIgnoreXMLReferences));
    auto esc = [escape](const String& s) { return escape ? EscapeXmlText(s, true) : s; };

    std::vector<TZVXMLNode*> stack;
    auto pushChildren = [&stack](TZVXMLNode* node) {
        // Pushed from last to first, so that the first child lies on top of the stack and is
        // written first.
        if (TZVXMLNodeList* children = node->InternalChildList())
            for (int i = children->Count(); i-- > 0;)
                if (TZVXMLNode* child = children->Get(i))
                    stack.push_back(child);
    };
    // Starting with the children leaves out this node's own tags; a document has none to write.
    if (NodeType() == ntDocument || childrenOnly)
        pushChildren(this);
    else
        stack.push_back(this);

    String out;
    // Tells an end tag from a start tag. For a holding b, a is popped and gives "<a>", then a and
    // b are pushed; b gives "<b/>" and sets lastParent to a; a is popped again, equals lastParent
    // and gives "</a>". This needs the element to lie directly beneath its children on the stack.
    TZVXMLNode* lastParent = nullptr;
    while (!stack.empty()) {
        TZVXMLNode* node = stack.back();
        stack.pop_back();
        switch (node->NodeType()) {
        case ntElement:
            if (node == lastParent) {
                out += "</" + node->InternalValue() + ">";
            } else {
                out += "<" + node->InternalValue();
                if (TZVXMLNodeList* attributes = node->InternalAttributeList())
                    for (int i = 0; i < attributes->Count(); ++i)
                        if (TZVXMLNode* a = attributes->Get(i))
                            out += " " + a->InternalValue() + "=\"" + esc(a->Text()) + "\"";
                // Only empty places are no children: pushed again with
                // none above it, the element would be started for ever.
                if (FirstNode(node->InternalChildList())) {
                    out += ">";
                    stack.push_back(node);
                    pushChildren(node);
                } else {
                    out += "/>";
                }
            }
            break;
        case ntText: out += esc(node->InternalValue()); break;
        // CDATA content is written unescaped, because references have no meaning inside such a
        // section.
        case ntCData: out += "<![CDATA[" + node->InternalValue() + "]]>"; break;
        case ntProcessingInstr:
            out += "<?" + node->InternalValue();
            if (!node->InternalData().empty())
                out += " " + node->InternalData();
            out += "?>";
            break;
        case ntComment: out += "<!--" + node->InternalValue() + "-->"; break;
        default: break;
        }
        lastParent = node->ParentNode();
        // Comments and processing instructions directly under the document get a line of their
        // own. Inside elements no break is added, since it would become part of the content.
        if (lastParent && lastParent->NodeType() == ntDocument && node->NodeType() != ntElement)
            out += "\r\n";
        // The size is tested after a whole node, so a block can exceed 65536 bytes. Writing in
        // blocks keeps the full text of a large document out of memory.
        if (out.size() >= 65536) {
            stream->WriteBuffer(out.data(), static_cast<Int64>(out.size()));
            out.clear();
        }
    }
    if (!out.empty())
        stream->WriteBuffer(out.data(), static_cast<Int64>(out.size()));
}

// ------------------------------------------------------------ TZVXMLNodeList

TZVXMLNodeList::~TZVXMLNodeList()
{
    Clear();
}

// A valid index can still give null, for a place that SetCount left empty. An index outside the
// list raises.
TZVXMLNode* TZVXMLNodeList::Get(int index) const
{
    if (index < 0 || index >= count_)
        Error(Format(ZVXmlConst::SNodeListIndexError, index));
    return items_[index];
}

// An ordinal value is taken as a position, anything else as a name. Unlike FindNode, a missing
// name raises here instead of giving null.
TZVXMLNode* TZVXMLNodeList::Nodes(const Variant& indexOrName) const
{
    if (VarIsOrdinal(indexOrName))
        return Get(indexOrName.AsInteger());
    String name = VarToStr(indexOrName);
    TZVXMLNode* node = FindNode(name);
    if (!node)
        Error(Format(ZVXmlConst::SNodeNotFound, name));
    return node;
}

namespace {
// A node answers to its full name and to its local name: "x:id" is found as "x:id" and as "id". An
// empty place matches nothing.
bool HasName(const TZVXMLNode* node, std::string_view name)
{
    return node && (node->NodeNameView() == name || node->LocalNameView() == name);
}
} // namespace

int TZVXMLNodeList::IndexOf(const String& name) const
{
    if (count_ >= kIndexedCount) {
        // The search below has no end test and relies on the node found being in items_. That
        // holds as long as each change that removes or reorders nodes drops the index.
        const TZVXMLNode* node = FindNode(name);
        if (!node)
            return -1;
        // The index gives the first node of the name; its place is still
        // looked for, but only up to it and without copying names.
        for (int i = 0;; ++i)
            if (items_[i] == node)
                return i;
    }
    for (int i = 0; i < count_; ++i)
        if (HasName(items_[i], name))
            return i;
    return -1;
}

// Enters a node under both names. With "x:id" before "id", the key "id" keeps the first node,
// which is also what a scan of the list would return. Nodes must therefore come in list order.
void TZVXMLNodeList::Indexed(TZVXMLNode* node)
{
    if (!node)
        return;
    // The first node of a name keeps it: a later one is found only after it.
    names_->try_emplace(node->NodeNameView(), node);
    names_->try_emplace(node->LocalNameView(), node);
}

// Short lists are scanned; from kIndexedCount on, the first lookup builds a name index that later
// lookups reuse. Both ways give the first match. Although the method is const, a lookup can
// therefore write to the list.
TZVXMLNode* TZVXMLNodeList::FindNode(const String& name) const
{
    if (count_ < kIndexedCount) {
        for (int i = 0; i < count_; ++i)
            if (HasName(items_[i], name))
                return items_[i];
        return nullptr;
    }
    auto* self = const_cast<TZVXMLNodeList*>(this);
    if (!names_) {
        self->names_ = std::make_unique<std::unordered_map<std::string_view, TZVXMLNode*>>();
        // A node can bring two keys, so this room spares the table from growing while it is
        // filled.
        names_->reserve(static_cast<std::size_t>(count_) * 2);
        for (int i = 0; i < count_; ++i)
            self->Indexed(items_[i]);
    }
    const auto found = names_->find(std::string_view(name));
    return found == names_->end() ? nullptr : found->second;
}

int TZVXMLNodeList::Add(TZVXMLNode* node)
{
    return DoInsert(-1, node);
}

void TZVXMLNodeList::Insert(int index, TZVXMLNode* node)
{
    DoInsert(index, node);
}

// An empty list grows to 4, 8, 12, 28, 44, 60, 76 and then by a quarter, to 95. Growing past the
// size limit raises in SetCapacity.
void TZVXMLNodeList::Grow()
{
    int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    SetCapacity(capacity_ + delta);
}

// Places the node without checks, indentation or moving: the caller has validated the index and
// taken the node out of its old list. An index of -1 appends.
int TZVXMLNodeList::InsertNode(int index, TZVXMLNode* node)
{
    if (index == -1)
        index = count_;
    if (count_ == capacity_)
        Grow();
    std::memmove(items_ + index + 1, items_ + index, sizeof(TZVXMLNode*) * static_cast<std::size_t>(count_ - index));
    items_[index] = node;
    ++count_;
    node->holder_ = this;
    // An appended node cannot come before another of the same name, so the index just takes it in.
    // A node put further forward might have to replace an entry, so the index is dropped.
    if (names_) {
        if (index == count_ - 1)
            Indexed(node);
        else
            DropIndex();
    }
    // Comes after the node is in place and gives it, and its subtree, the parent's document.
    node->SetParentNode(owner_);
    return index;
}

// Inserts the node after its owner has accepted it; with automatic
// indentation, white-space text nodes are placed around it so that the
// written document is indented by level.
int TZVXMLNodeList::DoInsert(int index, TZVXMLNode* node)
{
    if (index != -1 && (index < 0 || index > count_))
        Error(Format(ZVXmlConst::SNodeListIndexError, index));
    // The owner's refusal must come before anything is changed, so that a refused node stays in
    // its old list.
    owner_->CheckChild(index, node);
    // A node inside itself would be freed by its own subtree. Only an
    // element with children can be an ancestor of the owner: a leaf (the
    // common case of a tree built downward) is not walked up for, nor an
    // attribute, which always holds its text but is nobody's parent. That
    // walk for each of them would make building a deep tree quadratic.
    if (node == owner_)
        Error(ZVXmlConst::SInvalidParameter);
    if (node->NodeType() == ntElement && FirstNode(node->InternalChildList()))
        for (TZVXMLNode* p = owner_->ParentNode(); p; p = p->ParentNode())
            if (p == node)
                Error(ZVXmlConst::SInvalidParameter);
    // Indentation applies below the top element's level: the owner needs a parent, so children of
    // the document node get none. Attributes and text nodes are added as they are. A node can
    // bring up to three text nodes with it, hence the four places asked for below.
    TZVXMLDocument* doc = owner_->OwnerDocument();
    TZVXMLNode* ownerParent = owner_->ParentNode();
    const bool indent = doc && doc->Options().Contains(doNodeAutoIndent) && ownerParent &&
                        node->NodeType() != ntAttribute && node->NodeType() != ntText;
    // Room for the node and its indentation is made first (with indentation
    // a little earlier than a plain add would grow), so a list at its size
    // limit refuses the node whole: no indentation left behind, and a moved
    // node still sits where it was.
    while (count_ + (indent ? 4 : 1) > capacity_)
        Grow();
    // A node has one owner: taken from where it was, it is moved, not shared.
    if (TZVXMLNodeList* from = node->holder_) {
        // The old position is needed after Detach has closed the gap. Moving a in [a, b, c] to
        // index 3 leaves [b, c], so the index drops to 2 and the result is [b, c, a]. An append,
        // with -1, is not shifted.
        int at = 0;
        while (at < from->count_ && from->items_[at] != node)
            ++at;
        Detach(node);
        if (from == this && index > at)
            --index;
    }

    if (!indent)
        return InsertNode(index, node);
    auto repeat = [doc](int times) {
        String s;
        for (int i = 0; i < times; ++i)
            s += doc->NodeIndentStr();
        return s;
    };
    // The walk up for the level costs no more than the indentation text
    // itself, which grows with the depth on every level.
    const int parentLevel = ownerParent->Level();
    // The first child is preceded by a line break. For b added to the top element a this gives a
    // break, one indent string, b and another break, so "</a>" starts at the margin. The texts go
    // in through InsertNode, since DoInsert would check them again.
    if (count_ == 0) {
        InsertNode(-1, new TZVXmlTextNode("\r\n" + repeat(parentLevel)));
        // The given index was 0; it moves behind the text just added.
        if (index != -1)
            index = count_;
    }
    // The text left by the previous append already ends with the break and the parent's
    // indentation, so one more indent string brings the node to its level.
    if (index == -1) {
        InsertNode(-1, new TZVXmlTextNode(doc->NodeIndentStr()));
        index = InsertNode(-1, node);
        InsertNode(-1, new TZVXmlTextNode("\r\n" + repeat(parentLevel)));
    } else {
        // The node takes over the indentation standing before its place. The new text after it
        // puts the sibling it pushed back on a fresh line at the same level.
        index = InsertNode(index, node);
        InsertNode(index + 1, new TZVXmlTextNode("\r\n" + repeat(owner_->Level())));
    }
    return index;
}

// Takes the node out of its list without freeing it; the caller must place it or delete it. Its
// parent stays set until SetParentNode is called again. A node in no list is left alone.
void TZVXMLNodeList::Detach(TZVXMLNode* node)
{
    TZVXMLNodeList* list = node->holder_;
    node->holder_ = nullptr;
    if (list)
        list->DropIndex();
    for (int i = 0; list && i < list->count_; ++i)
        if (list->items_[i] == node) {
            std::memmove(list->items_ + i, list->items_ + i + 1,
                         sizeof(TZVXMLNode*) * static_cast<std::size_t>(list->count_ - i - 1));
            --list->count_;
            return;
        }
}

// The node leaves the array before it is freed, so the list does not hold a pointer to a deleted
// node at any point. A bad index raises in Get.
void TZVXMLNodeList::Delete(int index)
{
    TZVXMLNode* node = Get(index);
    DropIndex();
    std::memmove(items_ + index, items_ + index + 1, sizeof(TZVXMLNode*) * static_cast<std::size_t>(count_ - index - 1));
    --count_;
    FreeNodes({node});
}

// Frees the nodes and their subtrees without recursing once per level: the
// lists of a node are emptied onto the work stack before the node is
// deleted, so its destructor has nothing left to free below it.
void TZVXMLNodeList::FreeNodes(std::vector<TZVXMLNode*> pending)
{
    while (!pending.empty()) {
        TZVXMLNode* node = pending.back();
        pending.pop_back();
        // Empty places come over with the rest of an array and are passed by here.
        if (!node)
            continue;
        for (TZVXMLNodeList* list : {node->InternalAttributeList(), node->InternalChildList()})
            if (list) {
                pending.insert(pending.end(), list->items_, list->items_ + list->count_);
                // A node is deleted before those taken from its lists, so this loop must not read
                // the parent or holder of a node it pops.
                list->count_ = 0;
            }
        delete node;
    }
}

// Deletes the first node that answers to the full or local name and returns where it was, or -1 if
// there was none.
int TZVXMLNodeList::Remove(const String& name)
{
    int index = IndexOf(name);
    if (index >= 0)
        Delete(index);
    return index;
}

void TZVXMLNodeList::Clear()
{
    DropIndex();
    // The pointers are copied and the list is reset to empty before the nodes are freed, so the
    // list is consistent while that goes on. The capacity goes back to zero too.
    std::vector<TZVXMLNode*> nodes(items_, items_ + count_);
    delete[] items_;
    items_ = nullptr;
    count_ = 0;
    capacity_ = 0;
    FreeNodes(std::move(nodes));
}

// Cannot cut off nodes: a value below the count raises. Places beyond the count are left
// uninitialised, so code that raises count_ must fill them.
void TZVXMLNodeList::SetCapacity(int value)
{
    if (value < count_ || value > kMaxListSize)
        Error(Format(ZVXmlConst::SNodeListCapacityError, value));
    if (value == capacity_)
        return;
    // The new array is allocated before the old one is released; if the allocation fails, the list
    // is unchanged.
    auto** items = new TZVXMLNode*[static_cast<std::size_t>(value)];
    if (count_ > 0)
        std::memcpy(items, items_, sizeof(TZVXMLNode*) * static_cast<std::size_t>(count_));
    delete[] items_;
    items_ = items;
    capacity_ = value;
}

// Growing adds empty places that hold null, which is why walks over a list test each node.
// Shrinking frees nodes from the end and keeps the capacity.
void TZVXMLNodeList::SetCount(int value)
{
    if (value < 0 || value > kMaxListSize)
        Error(Format(ZVXmlConst::SNodeListCountError, value));
    if (value > capacity_)
        SetCapacity(value);
    if (value > count_) {
        for (int i = count_; i < value; ++i)
            items_[i] = nullptr;
        count_ = value;
    } else {
        while (count_ > value)
            Delete(count_ - 1);
    }
}

// ------------------------------------------------------------- node classes

TZVXmlElementNode::TZVXmlElementNode(const String& name, const String&)
{
    CheckNodeName(name);
    name_ = name;
}

// Deleting a list frees the nodes in it through Clear.
TZVXmlElementNode::~TZVXmlElementNode()
{
    delete attributes_;
    delete children_;
}

// The range test relies on the numeric order of the node type constants: inserting or reordering
// values between ntElement and ntEntityRef changes what an element accepts.
void TZVXmlElementNode::CheckChild(int, TZVXMLNode* node)
{
    int type = node->NodeType();
    if (!((type >= ntElement && type <= ntEntityRef) || type == ntProcessingInstr || type == ntComment))
        Error(ZVXmlConst::SInvalidParameter);
}

TZVXMLNodeList* TZVXmlElementNode::AttributeNodes()
{
    if (!attributes_)
        attributes_ = new TZVXMLNodeList(this);
    return attributes_;
}

// The list is created when first asked for. Merely reading it on a leaf leaves an empty list
// behind, after which IsTextElement is false; code that just looks should use InternalChildList().
TZVXMLNodeList* TZVXmlElementNode::ChildNodes()
{
    if (!children_)
        children_ = new TZVXMLNodeList(this);
    return children_;
}

void TZVXmlElementNode::SetAttributeList(TZVXMLNodeList* list)
{
    delete attributes_;
    attributes_ = list;
}

// Takes over the list given and frees the old one with its nodes.
void TZVXmlElementNode::SetChildList(TZVXMLNodeList* list)
{
    delete children_;
    children_ = list;
}

void TZVXmlElementNode::SetParentNode(TZVXMLNode* node)
{
    parent_ = node;
    TZVXMLNode::SetParentNode(node);
}

// The value is stored as a text child, also when it is empty, so a new attribute has one child
// from the start.
TZVXmlAttributeNode::TZVXmlAttributeNode(const String& name, const String& data)
{
    CheckNodeName(name);
    name_ = name;
    ChildNodes()->Add(new TZVXmlTextNode(data));
}

TZVXmlAttributeNode::~TZVXmlAttributeNode()
{
    delete children_;
}

// An attribute holds one text or entity reference. To change its value use SetText, which alters
// that child instead of adding a second.
void TZVXmlAttributeNode::CheckChild(int, TZVXMLNode* node)
{
    if (node->NodeType() != ntText && node->NodeType() != ntEntityRef)
        Error(ZVXmlConst::SInvalidParameter);
    if (NodeCount(children_) > 0)
        Error(ZVXmlConst::SOneAttributeChild);
}

TZVXMLNodeList* TZVXmlAttributeNode::ChildNodes()
{
    if (!children_)
        children_ = new TZVXMLNodeList(this);
    return children_;
}

void TZVXmlAttributeNode::SetChildList(TZVXMLNodeList* list)
{
    delete children_;
    children_ = list;
}

void TZVXmlCharacterNode::SetParentNode(TZVXMLNode* node)
{
    parent_ = node;
    TZVXMLNode::SetParentNode(node);
}

TZVXmlProcessingInstrNode::TZVXmlProcessingInstrNode(const String& target, const String& data)
    : target_(target), data_(data)
{
    CheckNodeName(target);
}

void TZVXmlProcessingInstrNode::SetParentNode(TZVXMLNode* node)
{
    parent_ = node;
    TZVXMLNode::SetParentNode(node);
}

// The document is set directly because this node has no parent to take it from. Nodes added below
// receive it through SetParentNode.
TZVXmlDocumentNode::TZVXmlDocumentNode(TZVXMLDocument* document)
{
    ownerDocument_ = document;
}

TZVXmlDocumentNode::~TZVXmlDocumentNode()
{
    delete children_;
}

// One element is allowed beside any number of comments, processing instructions and document
// types. Text and CDATA are refused at this level.
void TZVXmlDocumentNode::CheckChild(int, TZVXMLNode* node)
{
    int type = node->NodeType();
    if (type == ntElement && children_)
        for (int i = 0; i < children_->Count(); ++i)
            if (children_->Get(i) && children_->Get(i)->NodeType() == ntElement)
                Error(ZVXmlConst::SOneTopLevelElement);
    if (type != ntElement && type != ntProcessingInstr && type != ntComment && type != ntDocType)
        Error(ZVXmlConst::SInvalidParameter);
}

TZVXMLNodeList* TZVXmlDocumentNode::ChildNodes()
{
    if (!children_)
        children_ = new TZVXMLNodeList(this);
    return children_;
}

void TZVXmlDocumentNode::SetChildList(TZVXMLNodeList* list)
{
    delete children_;
    children_ = list;
}

// ------------------------------------------------------------ TZVXMLDocument

void TZVXMLDocument::Publish(TPublisher& p)
{
    p.Property("Active", &TZVXMLDocument::Active, &TZVXMLDocument::SetActive).Default(false);
    p.Property("FileName", &TZVXMLDocument::FileName, &TZVXMLDocument::SetFileName);
    p.Property("NodeIndentStr", &TZVXMLDocument::NodeIndentStr, &TZVXMLDocument::SetNodeIndentStr)
        .Stored(&TZVXMLDocument::IsNodeIndentStrStored);
    p.Property("Options", &TZVXMLDocument::Options, &TZVXMLDocument::SetOptions).Default(TZVXMLDocOptions{doAttrNull});
    p.Property("ParseOptions", &TZVXMLDocument::ParseOptions, &TZVXMLDocument::SetParseOptions)
        .Default(TZVXMLParseOptions{});
    p.Property("XML", &TZVXMLDocument::GetXML, &TZVXMLDocument::SetXML).Stored(&TZVXMLDocument::IsXMLStored);
    p.Property("BeforeOpen", &TZVXMLDocument::BeforeOpen);
    p.Property("AfterOpen", &TZVXMLDocument::AfterOpen);
    p.Property("BeforeClose", &TZVXMLDocument::BeforeClose);
    p.Property("AfterClose", &TZVXMLDocument::AfterClose);
    p.Property("OnParseStartDocument", &TZVXMLDocument::OnParseStartDocument);
    p.Property("OnParseEndDocument", &TZVXMLDocument::OnParseEndDocument);
    p.Property("OnParseStartElement", &TZVXMLDocument::OnParseStartElement);
    p.Property("OnParseEndElement", &TZVXMLDocument::OnParseEndElement);
    p.Property("OnParseText", &TZVXMLDocument::OnParseText);
    p.Property("OnParseComment", &TZVXMLDocument::OnParseComment);
    p.Property("OnParseCData", &TZVXMLDocument::OnParseCData);
    p.Property("OnParseProcessingInstruction", &TZVXMLDocument::OnParseProcessingInstruction);
}

// Once hooked up, a change to the lines made from outside closes the open document. The class's
// own changes have to detach the handler first.
TZVXMLDocument::TZVXMLDocument(TComponent* owner) : TComponent(owner), xml_(new TStringList())
{
    xml_->OnChange = TNotifyEvent(this, &TZVXMLDocument::XMLChanged);
}

TZVXMLDocument::~TZVXMLDocument()
{
    try {
        SetActive(false);
    } catch (...) {
        // A failed automatic save must not stop the destruction.
        delete documentNode_;
        documentNode_ = nullptr;
    }
    // The lines go last, because closing with doAutoSave can still write the document into them.
    delete xml_;
}

// While properties are being read, SetActive merely records the wish. Opening waits until here,
// since the file name or the lines may be read after Active.
void TZVXMLDocument::Loaded()
{
    TComponent::Loaded();
    if (streamedActive_)
        SetActive(true);
}

// The lines are kept with the component when they are the source of the open document, or when it
// is closed and they hold text. For a document opened from a file, the file name is enough.
bool TZVXMLDocument::IsXMLStored() const
{
    return (Active() && source_ == Source::XmlLines) || (!Active() && xml_->Count() > 0);
}

// With the handler attached, clearing would run XMLChanged, which closes the document and forgets
// the file name. The handler is put back even if Clear raises.
void TZVXMLDocument::ClearXMLQuietly()
{
    TNotifyEvent handler = xml_->OnChange;
    xml_->OnChange.Clear();
    TScopeExit cleanup([&] { xml_->OnChange = handler; });
    xml_->Clear();
}

void TZVXMLDocument::XMLChanged(TObject*)
{
    // While the component loads, the lines are set as one property among others; that must not
    // erase the file name read beside them.
    if (ComponentState().Contains(csLoading))
        return;
    // The lines already hold their new text: writing the released document
    // back into them would undo the assignment.
    linesReplaced_ = true;
    {
        TScopeExit cleanUp([&] { linesReplaced_ = false; });
        SetActive(false);
    }
    // The new lines are now the source, so the old file name no longer belongs to them.
    fileName_.clear();
}

// For an open document the lines are written anew from the tree on each call, which costs a full
// save. The handler is detached meanwhile, because filling the lines would otherwise close the
// document being read.
TStrings* TZVXMLDocument::XML()
{
    if (Active()) {
        TNotifyEvent handler = xml_->OnChange;
        xml_->OnChange.Clear();
        TScopeExit cleanup([&] { xml_->OnChange = handler; });
        xml_->SetText(SaveToXML());
    }
    return xml_;
}

void TZVXMLDocument::SetXML(TStrings* value)
{
    // Assign fires OnChange, so an open document is closed through XMLChanged.
    xml_->Assign(value);
}

void TZVXMLDocument::SetFileName(const String& value)
{
    if (value == fileName_)
        return;
    // The new name is stored at the end: closing with doAutoSave must still write to the old file.
    // In the other case the lines are cleared, as they would be preferred to the file on opening.
    if (Active() && source_ == Source::File)
        SetActive(false);
    else
        ClearXMLQuietly();
    fileName_ = value;
}

void TZVXMLDocument::SetActive(bool value)
{
    if (ComponentState().Contains(csReading)) {
        streamedActive_ = value;
        return;
    }
    if (value == Active())
        return;
    if (value) {
        // A handler called during a building parse could ask to open the document again; the tree
        // under construction must not be replaced.
        if (buildRoot_)
            Error(ZVXmlConst::SDocumentActive);
        if (BeforeOpen)
            BeforeOpen(this);
        auto* node = new TZVXmlDocumentNode(this);
        {
            // The tree becomes documentNode_ after the whole source has been read. If parsing
            // raises, the partial tree is freed, the document stays closed and AfterOpen does not
            // fire.
            TScopeExit undoOnError([&] { delete node; });
            LoadFromSource(node);
            undoOnError.Dismiss();
        }
        documentNode_ = node;
        if (AfterOpen)
            AfterOpen(this);
    } else {
        if (BeforeClose)
            BeforeClose(this);
        ReleaseDocument();
        if (AfterClose)
            AfterClose(this);
    }
}

void TZVXMLDocument::ReleaseDocument()
{
    const Source source = source_;
    // Saving needs the tree and so comes before the delete. If it raises, the document stays open
    // with its content.
    if (options_.Contains(doAutoSave)) {
        if (source == Source::XmlLines && !linesReplaced_)
            XML();
        else if (source == Source::File)
            SaveToFile(fileName_);
    }
    delete documentNode_;
    documentNode_ = nullptr;
    // XML() may have filled the lines from the tree. Left there, they would be taken as the source
    // on the next opening instead of the file.
    if (source == Source::File)
        ClearXMLQuietly();
}

// While a building parse runs (a handler of its events calls in), another
// parse would take over its building state: refused like an active document.
void TZVXMLDocument::ParseOnly()
{
    if (Active() || buildRoot_)
        Error(ZVXmlConst::SDocumentActive);
    // A null node means that no tree is built and the parse just fires the events.
    LoadFromSource(nullptr);
}

void TZVXMLDocument::ParseOnly(const char* bytes, std::size_t size)
{
    if (Active() || buildRoot_)
        Error(ZVXmlConst::SDocumentActive);
    ParseInput(nullptr, bytes, size, nullptr);
}

// Lines have precedence over the file. With neither, nothing is parsed and a document being opened
// stays empty. A failed parse resets the source to none, so that no later step takes it for a
// loaded one.
void TZVXMLDocument::LoadFromSource(TZVXMLNode* node)
{
    {
        TScopeExit noSourceOnError([&] { source_ = Source::None; });
        if (xml_->Count() > 0) {
            source_ = Source::XmlLines;
            TStringStream stream(xml_->Text());
            ParseStream(&stream, node);
        } else if (!fileName_.empty()) {
            source_ = Source::File;
            // Opened by its long-path form, and refused when it is no file
            // on disk: a device would feed the parser for ever.
            TZVXmlFileStream stream(fileName_);
            ParseStream(&stream, node);
        }
        noSourceOnError.Dismiss();
    }
}

void TZVXMLDocument::ParseStream(TStream* stream, TZVXMLNode* node)
{
    ParseInput(stream, nullptr, 0, node);
}

void TZVXMLDocument::ParseInput(TStream* stream, const char* bytes, std::size_t size, TZVXMLNode* node)
{
    buildRoot_ = node;
    current_ = node;
    stack_.clear();
    // Automatic indentation makes its own white-space nodes; keeping those of the source as well
    // would indent twice.
    const bool keepWhiteSpace = parseOptions_.Contains(poPreserveWhiteSpace) && !options_.Contains(doNodeAutoIndent);
    const bool decode = !parseOptions_.Contains(poIgnoreXMLReferences);
    TZVXmlParseSink* const sink = this;
    std::unique_ptr<TZVXmlParser> nested;
    // The parser object is kept and reset for the next parse. If a handler starts a parse while
    // one is running, that parser is in the middle of its input, so the inner parse gets a
    // temporary one.
    TZVXmlParser* parser = parser_.get();
    if (!parser) {
        parser_ = std::make_unique<TZVXmlParser>(stream, sink, keepWhiteSpace, decode);
        parser = parser_.get();
    } else if (parsing_) {
        nested = std::make_unique<TZVXmlParser>(stream, sink, keepWhiteSpace, decode);
        parser = nested.get();
    }
    if (stream)
        parser->Reset(stream, keepWhiteSpace, decode);
    else
        parser->Reset(bytes, size, keepWhiteSpace, decode);
    {
        const bool wasParsing = parsing_;
        parsing_ = true;
        TScopeExit cleanUp([&] {
            // The earlier value is restored, not false: when an inner parse ends, the outer one is
            // still using parser_.
            parsing_ = wasParsing;
            // Null is also right for an outer parse, because a parse can be started inside another
            // only when the outer one builds nothing.
            buildRoot_ = current_ = nullptr;
            stack_.clear();
        });
        parser->Run();
    }
}

// Raises instead of returning null, so callers can use the result untested.
TZVXMLNode* TZVXMLDocument::DocumentNode() const
{
    if (!documentNode_)
        Error(ZVXmlConst::SNoActiveDocument);
    return documentNode_;
}

// For text, CDATA and comments the content comes in name and data is unused. Entity references and
// fragments give null. The new node knows its document but has no parent, and it belongs to the
// caller until a list takes it.
TZVXMLNode* TZVXMLDocument::CreateNode(const String& name, int nodeType, const String& data)
{
    TZVXMLNode* node;
    switch (nodeType) {
    case ntElement: node = new TZVXmlElementNode(name, data); break;
    case ntAttribute: node = new TZVXmlAttributeNode(name, data); break;
    case ntText: node = new TZVXmlTextNode(name); break;
    case ntCData: node = new TZVXmlCDataNode(name); break;
    case ntProcessingInstr: node = new TZVXmlProcessingInstrNode(name, data); break;
    case ntComment: node = new TZVXmlCommentNode(name); break;
    case ntEntityRef:
    case ntDocFragment: return nullptr;
    default: Error(ZVXmlConst::SInvalidNodeType);
    }
    node->SetOwnerDocument(this);
    return node;
}

void TZVXMLDocument::SaveToStream(TStream* stream)
{
    DocumentNode()->SaveToStream(stream, true);
}

void TZVXMLDocument::SaveToFile(const String& fileName)
{
    // Asked for before the file is created: on a closed document this raises while an existing
    // file is still untouched.
    TZVXMLNode* node = DocumentNode();
    TFileStream stream(fileName.empty() ? fileName_ : fileName, fmCreate);
    node->SaveToStream(&stream, true);
}

String TZVXMLDocument::SaveToXML()
{
    TStringStream stream;
    DocumentNode()->SaveToStream(&stream, true);
    return stream.DataString();
}

// Appends a node built while parsing to the current node; a refused node is freed.
static void AppendBuilt(TZVXMLNode* parent, TZVXMLNode* node)
{
    {
        TScopeExit undoOnError([&] { delete node; });
        parent->ChildNodes()->Add(node);
        undoOnError.Dismiss();
    }
}

void TZVXMLDocument::ParseStartDocument()
{
    if (OnParseStartDocument)
        OnParseStartDocument(this);
}

void TZVXMLDocument::ParseEndDocument()
{
    if (OnParseEndDocument)
        OnParseEndDocument(this);
}

// The events-only road only fires the events; building has functions of its
// own, so that the events of every tag of every pack cost a test and a call.
void TZVXMLDocument::ParseStartElement(const String& name, TStrings* attributes, bool empty)
{
    if (buildRoot_)
        BuildStartElement(name, attributes, empty);
    else if (OnParseStartElement)
        OnParseStartElement(this, name, attributes);
}

void TZVXMLDocument::BuildStartElement(const String& name, TStrings* attributes, bool empty)
{
    TZVXMLNode* element = CreateNode(name, ntElement);
    // The element joins the tree before its attributes are set. If one of them raises, the element
    // is freed with the tree.
    AppendBuilt(current_, element);
    for (int i = 0; i < attributes->Count(); ++i) {
        const String line = attributes->Strings(i);
        // An attribute arrives as "name=value" and is split at the first '=', so "a=b=c" gives the
        // name a and the value "b=c".
        const std::size_t eq = line.find('=');
        element->SetAttribute(line.substr(0, eq), Variant(line.substr(eq + 1)));
    }
    if (OnParseStartElement)
        OnParseStartElement(this, name, attributes);
    // An empty tag cannot have content, so it does not become current. ParseEndElement skips the
    // building step for it to match.
    if (!empty) {
        current_ = element;
        stack_.push_back(element);
    }
}

// The event fires for empty tags as well, so handlers see a matching end for each start.
void TZVXMLDocument::ParseEndElement(const String& name, bool emptyTag)
{
    if (buildRoot_ && !emptyTag)
        BuildEndElement(name);
    if (OnParseEndElement)
        OnParseEndElement(this, name);
}

// An end tag without an open element, or with a name other than that of the innermost open one,
// ends the parse with an error. The names are compared whole, prefix and case included.
void TZVXMLDocument::BuildEndElement(const String& name)
{
    if (stack_.empty())
        Error(ZVXmlConst::SParseError);
    TZVXMLNode* top = stack_.back();
    stack_.pop_back();
    if (top != current_ || top->InternalValue() != name)
        Error(ZVXmlConst::SParseError);
    current_ = top->ParentNode();
}

void TZVXMLDocument::ParseText(const String& text)
{
    // Text outside the top element is not built, as the document node would refuse it. The event
    // still fires.
    if (buildRoot_ && current_ != buildRoot_)
        AppendBuilt(current_, CreateNode(text, ntText));
    if (OnParseText)
        OnParseText(this, text);
}

void TZVXMLDocument::ParseComment(const String& text)
{
    if (buildRoot_)
        AppendBuilt(current_, CreateNode(text, ntComment));
    if (OnParseComment)
        OnParseComment(this, text);
}

void TZVXMLDocument::ParseCData(const String& text)
{
    // Unlike text, CDATA outside the top element reaches the document node, whose refusal ends the
    // parse.
    if (buildRoot_)
        AppendBuilt(current_, CreateNode(text, ntCData));
    if (OnParseCData)
        OnParseCData(this, text);
}

void TZVXMLDocument::ParseProcessingInstruction(const String& target, const String& data)
{
    if (buildRoot_)
        AppendBuilt(current_, CreateNode(target, ntProcessingInstr, data));
    if (OnParseProcessingInstruction)
        OnParseProcessingInstruction(this, target, data);
}

namespace {
void InitializeXmlDocUnit()
{
    RegisterClass(TZVXMLDocument::StaticClass());
}
void FinalizeXmlDocUnit()
{
    UnRegisterClass(TZVXMLDocument::StaticClass());
}
// Registered with a value one above that of the entity table's unit. The two functions are a pair:
// the class registered by the first is unregistered by the second.
const TUnitRegistration xmlDocUnit("ZVXmlDoc", urXml + 1, &InitializeXmlDocUnit, &FinalizeXmlDocUnit);
} // namespace
