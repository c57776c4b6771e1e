/*
 * Keeps menus as trees of plain items in memory and builds a Qt menu only while one is being
 * tracked. An HMENU points to one node, and a node owns the popups below it, so destroying a menu
 * destroys its whole tree. CMenu owns its handle until Detach, except for the temporary wrappers
 * FromHandle gives out. TrackPopupMenu obtains a choice from the installed chooser or from Qt,
 * then returns it or posts it to the owner.
 */
#include "LayerCore.h"

#include <QAction>
#include <QMenu>

#include <cstring>

struct HMENU__ {
    struct Item {
        UINT id = 0;
        std::string text;
        UINT flags = 0;
        // Non-null makes the item a submenu; lookups by id then search inside it and ignore the
        // item's own id.
        HMENU popup = nullptr;
    };
    std::vector<Item> items;
};

namespace {

ui::PopupMenuChooser& Chooser()
{
    // A local static is built on first use, so a chooser can be installed during static
    // initialisation. While it is empty, Qt shows the menus.
    static ui::PopupMenuChooser chooser;
    return chooser;
}

// A position is looked up in this menu only, an id depth-first through all submenus, where the
// first match wins. The pointer goes into the item vector, so inserting or deleting items
// invalidates it.
HMENU__::Item* Locate(HMENU menu, UINT item, UINT flags)
{
    if (!menu)
        return nullptr;
    if (flags & MF_BYPOSITION)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (auto& it : menu->items) {
        if (!it.popup && it.id == item)
            return &it;
        if (it.popup)
            if (HMENU__::Item* found = Locate(it.popup, item, flags))
                return found;
    }
    return nullptr;
}

void DestroyTree(HMENU menu)
{
    if (!menu)
        return;
    for (auto& it : menu->items)
        DestroyTree(it.popup);
    delete menu;
}

// Lists the selectable items of all levels in display order; separators and submenu titles are
// left out.
void Flatten(HMENU menu, std::vector<ui::MenuChoiceItem>& out)
{
    for (const auto& it : menu->items) {
        if (it.popup)
            Flatten(it.popup, out);
        else if (!(it.flags & MF_SEPARATOR))
            out.push_back({it.id, it.text, !(it.flags & (MF_GRAYED | MF_DISABLED)), (it.flags & MF_CHECKED) != 0});
    }
}

void Build(QMenu& qmenu, HMENU menu)
{
    for (const auto& it : menu->items) {
        if (it.flags & MF_SEPARATOR) {
            qmenu.addSeparator();
        } else if (it.popup) {
            Build(*qmenu.addMenu(QString::fromUtf8(it.text.c_str())), it.popup);
        } else {
            QAction* a = qmenu.addAction(QString::fromUtf8(it.text.c_str()));
            // The id travels in the action's data, from which TrackPopupMenu reads it back.
            a->setData(it.id);
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            // Qt ignores setChecked on an action that is not checkable, so this has to come first.
            a->setCheckable((it.flags & MF_CHECKED) != 0);
            a->setChecked((it.flags & MF_CHECKED) != 0);
        }
    }
}

} // namespace

ui::PopupMenuChooser ui::SetPopupMenuChooser(PopupMenuChooser chooser)
{
    // The previous chooser is returned so that the caller can put it back.
    return std::exchange(Chooser(), std::move(chooser));
}

CMenu::~CMenu()
{
    if (!m_temporary)
        DestroyMenu();
}

// Each handle gets one wrapper, kept in the map, so repeated calls return the same pointer. The
// temporary mark keeps the wrapper from destroying a menu it does not own.
CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!menu)
        return nullptr;
    static std::unordered_map<HMENU, std::unique_ptr<CMenu>> wrappers;
    auto& slot = wrappers[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu;
        slot->m_temporary = true;
    }
    return slot.get();
}

BOOL CMenu::CreateMenu()
{
    DestroyMenu();
    m_hMenu = new HMENU__();
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

BOOL CMenu::LoadMenu(UINT id)
{
    const ui::MenuTemplate* tmpl = ui::FindMenuTemplate(id);
    if (!tmpl)
        return FALSE;
    CreateMenu();
    // The template is a flat table with depths, and stack[d] is the menu receiving items of depth
    // d. For depths 0 (popup), 1, 1, 0 the popup is pushed as stack[1] and takes the next two
    // items; the last one cuts the stack back to one entry and lands in the top menu.
    std::vector<HMENU> stack{m_hMenu};
    for (std::size_t i = 0; i < tmpl->itemCount; ++i) {
        const ui::MenuItemTemplate& t = tmpl->items[i];
        const auto depth = static_cast<size_t>(std::max(0, t.depth));
        if (depth + 1 > stack.size())
            continue; // an item deeper than any open popup: the table is malformed
        stack.resize(depth + 1);
        HMENU__::Item item;
        item.id = t.id;
        item.text = t.text ? t.text : "";
        item.flags = t.flags;
        // An entry with no text, no id and no popup flag is a separator.
        if (!t.text && !t.id && !(t.flags & MF_POPUP))
            item.flags |= MF_SEPARATOR;
        if (t.flags & MF_POPUP) {
            item.popup = new HMENU__();
            stack.back()->items.push_back(item);
            stack.push_back(item.popup);
        } else {
            stack.back()->items.push_back(item);
        }
    }
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    DestroyTree(std::exchange(m_hMenu, nullptr));
    return TRUE;
}

// Ownership passes to the caller; this object no longer destroys the menu.
HMENU CMenu::Detach() { return std::exchange(m_hMenu, nullptr); }

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    // The largest UINT is clamped to the item count by InsertMenu, which places the item at the
    // end.
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    if (!m_hMenu)
        return FALSE;
    HMENU__::Item item;
    // MF_BYPOSITION only says how to read the position, so it is not stored with the item.
    item.flags = flags & ~MF_BYPOSITION;
    item.text = text ? text : "";
    // The popup becomes part of this tree and is destroyed with it, so a CMenu that held it must
    // be detached.
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = static_cast<UINT>(idOrPopup);
    auto& items = m_hMenu->items;
    size_t at = items.size();
    if (flags & MF_BYPOSITION) {
        at = std::min<size_t>(position, items.size());
    } else {
        // Only this level is searched for the id; the last match is used, and without a match the
        // item goes to the end.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == position)
                at = i;
    }
    items.insert(items.begin() + static_cast<long>(at), item);
    return TRUE;
}

// Works on this level only, for ids too, and destroys the removed item's submenu with it.
BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    if (!m_hMenu)
        return FALSE;
    auto& items = m_hMenu->items;
    for (size_t i = 0; i < items.size(); ++i)
        if ((flags & MF_BYPOSITION) ? i == position : items[i].id == position) {
            DestroyTree(items[i].popup);
            items.erase(items.begin() + static_cast<long>(i));
            return TRUE;
        }
    return FALSE;
}

// The check argument carries both the lookup mode and the new state. Returns the previous check
// flag, or (UINT)-1 if there is no such item.
UINT CMenu::CheckMenuItem(UINT item, UINT check)
{
    HMENU__::Item* it = Locate(m_hMenu, item, check);
    if (!it)
        return static_cast<UINT>(-1);
    const UINT previous = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable)
{
    HMENU__::Item* it = Locate(m_hMenu, item, enable);
    if (!it)
        return static_cast<UINT>(-1);
    const UINT previous = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    HMENU__::Item* it = Locate(m_hMenu, item, flags);
    return it ? it->flags : static_cast<UINT>(-1);
}

int CMenu::GetMenuItemCount() const { return m_hMenu ? static_cast<int>(m_hMenu->items.size()) : -1; }

// A submenu answers (UINT)-1, a position out of range 0.
UINT CMenu::GetMenuItemID(int position) const
{
    if (!m_hMenu || position < 0 || position >= GetMenuItemCount())
        return 0;
    const auto& item = m_hMenu->items[static_cast<size_t>(position)];
    return item.popup ? static_cast<UINT>(-1) : item.id;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const
{
    HMENU__::Item* it = Locate(m_hMenu, item, flags);
    text = it ? CString(it->text) : CString();
    return text.GetLength();
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    HMENU__::Item* it = Locate(m_hMenu, position, flags);
    if (!it)
        return FALSE;
    // The flags are replaced as a whole, so a check mark or grey state is lost unless passed
    // again. A null text keeps the old one.
    it->flags = flags & ~MF_BYPOSITION;
    it->id = static_cast<UINT>(idOrPopup);
    if (text)
        it->text = text;
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (!m_hMenu || position < 0 || position >= GetMenuItemCount())
        return nullptr;
    return FromHandle(m_hMenu->items[static_cast<size_t>(position)].popup);
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT)
{
    if (!m_hMenu)
        return FALSE;
    // Zero stands for a menu closed without a choice.
    UINT chosen = 0;
    if (Chooser()) {
        std::vector<ui::MenuChoiceItem> items;
        Flatten(m_hMenu, items);
        chosen = Chooser()(items);
    } else {
        QMenu menu;
        Build(menu, m_hMenu);
        if (QAction* a = menu.exec(QPoint(x, y)))
            chosen = a->data().toUInt();
    }
    // The owner learns that the menu closed before the chosen command reaches it.
    if (owner && owner->m_hWnd && !(flags & TPM_NONOTIFY))
        owner->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // The id is returned in place of a command, so nothing is posted.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    // Posted and not sent, so the command is handled only after this call has returned.
    if (chosen && owner && !(flags & TPM_NONOTIFY))
        owner->PostMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}
