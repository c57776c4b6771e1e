// The parameter library: the parameter interface every device property hands out, its change
// events, the change notifier and the item list, with their ids and dispatch tables.
#pragma once

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(LIBID_ZelParamLib, "3C172A85-6C20-44AC-A486-AC3BFECA9371")
COM_DEFINE_GUID(CLSID_ZelItemList, "A5D5C970-1DF8-44A5-9B2A-E9E9428D17D7")
COM_DEFINE_GUID(CLSID_ZelParamNotifier, "A648AA76-BA8E-4CDA-999C-26A77346D0D8")
// The parameter objects the device servers embed: not creatable, registered by this library so
// that their errors name a source.
COM_DEFINE_GUID(CLSID_ZelParamMember, "2239D112-807D-4E27-9376-25E65A63C3AF")

struct IZelItemList;
struct IZelParamNotifier;

// Change events of a parameter (a dispinterface; the sink is an IDispatch).
COM_INTERFACE_ID(IZelParameterEvents, "FCD0177C-2038-49EA-A580-2B63FFAD6701")
struct IZelParameterEvents : IDispatch {
protected:
    ~IZelParameterEvents() = default;
};
inline constexpr IID DIID_IZelParameterEvents = IID_IZelParameterEvents;
constexpr DISPID DISPID_ZELPARAM_VALUECHANGED = 1;
constexpr DISPID DISPID_ZELPARAM_ATTRIBUTESCHANGED = 2;

// Messages of a notifier carry one of these as lParam.
constexpr LPARAM ZELPARAM_NOTICE_VALUE = 1;
constexpr LPARAM ZELPARAM_NOTICE_ATTRIBUTES = 2;

COM_INTERFACE_ID(IZelParameter, "D8DA140B-EC14-4576-81CE-EF2C9339168F")
struct IZelParameter : IDispatch {
    virtual HRESULT get_Value(VARIANT* value) = 0;
    virtual HRESULT put_Value(VARIANT value) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT get_Type(LONG* vt) = 0;
    virtual HRESULT put_Type(LONG vt) = 0;
    virtual HRESULT get_Constraint(LONG* kind) = 0;
    virtual HRESULT put_Constraint(LONG kind) = 0;
    virtual HRESULT get_TypeFixed(VARIANT_BOOL* fixed) = 0;
    virtual HRESULT put_TypeFixed(VARIANT_BOOL fixed) = 0;
    virtual HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) = 0;
    virtual HRESULT put_ReadOnly(VARIANT_BOOL readOnly) = 0;
    virtual HRESULT get_Text(BSTR* text) = 0;
    virtual HRESULT put_Text(BSTR text) = 0;
    virtual HRESULT ParseText(BSTR text, VARIANT* value) = 0;
    virtual HRESULT FormatValue(VARIANT value, BSTR* text) = 0;
    virtual HRESULT get_Units(BSTR* units) = 0;
    virtual HRESULT put_Units(BSTR units) = 0;
    virtual HRESULT get_UnitsFlag(VARIANT_BOOL* flag) = 0;
    virtual HRESULT put_UnitsFlag(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_Scale(double* scale) = 0;
    virtual HRESULT put_Scale(double scale) = 0;
    virtual HRESULT get_Offset(double* offset) = 0;
    virtual HRESULT put_Offset(double offset) = 0;
    virtual HRESULT get_Format(BSTR* format) = 0;
    virtual HRESULT put_Format(BSTR format) = 0;
    virtual HRESULT get_Minimum(VARIANT* value) = 0;
    virtual HRESULT put_Minimum(VARIANT value) = 0;
    virtual HRESULT get_Maximum(VARIANT* value) = 0;
    virtual HRESULT put_Maximum(VARIANT value) = 0;
    virtual HRESULT get_Step(VARIANT* value) = 0;
    virtual HRESULT put_Step(VARIANT value) = 0;
    virtual HRESULT get_Items(IZelItemList** items) = 0;
    virtual HRESULT putref_Items(IZelItemList* items) = 0;
    virtual HRESULT AddItem(VARIANT value, BSTR label) = 0;
    virtual HRESULT get_Owner(IDispatch** owner) = 0;
    virtual HRESULT putref_Parent(IDispatch* parent) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT Reserved1(VARIANT unused) = 0;
    // Creates a notifier into *notifier when it is null, then registers window, message and wParam
    // with it.
    virtual HRESULT CreateNotifier(LONG_PTR window, LONG message, LONG_PTR wParam, IZelParamNotifier** notifier) = 0;
    virtual HRESULT get_PropertyDispID(LONG* dispid) = 0;
    virtual HRESULT Reserved2(VARIANT unused) = 0;
    virtual HRESULT get_Description(BSTR* description) = 0;
    virtual HRESULT IndexOf(VARIANT value, LONG* position) = 0;
    virtual HRESULT ValueAt(LONG position, VARIANT* value) = 0;

    // Raising wrappers.
    _bstr_t GetText()
    {
        BSTR s = nullptr;
        com::Check(get_Text(&s), this, IID_IZelParameter);
        return _bstr_t(s, false);
    }
    _variant_t GetValue()
    {
        _variant_t v;
        com::Check(get_Value(&v), this, IID_IZelParameter);
        return v;
    }

protected:
    ~IZelParameter() = default;
};

// Posts the registered message to the registered window after a change of its parameter:
// lParam 1 after a value change, 2 after an attribute change. After a notice the next one waits
// for Acknowledge; a change meanwhile is passed on at that Acknowledge.
COM_INTERFACE_ID(IZelParamNotifier, "441590F0-07ED-4E5E-8A60-5B79F46A8EEC")
struct IZelParamNotifier : IDispatch {
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2() = 0;
    virtual HRESULT Reserved3() = 0;
    // The parameter is any object with a connection point for IZelParameterEvents.
    virtual HRESULT Init(IUnknown* parameter, LONG_PTR window, LONG message, LONG_PTR wParam) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Acknowledge() = 0;
    virtual HRESULT Start() = 0;

protected:
    ~IZelParamNotifier() = default;
};

// (value, label) pairs in insertion order; positions count from 1.
COM_INTERFACE_ID(IZelItemList, "7EBE373F-C40B-4833-B611-50FB9B747A36")
struct IZelItemList : IDispatch {
    virtual HRESULT GetItem(LONG position, BSTR* label, VARIANT* value) = 0;
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Add(VARIANT value, BSTR label) = 0;
    virtual HRESULT Clone(IZelItemList** copy) = 0;
    // Fails when no item has the label.
    virtual HRESULT ValueOf(BSTR label, VARIANT* value) = 0;
    // Fails when no item has the value.
    virtual HRESULT LabelOf(VARIANT value, BSTR* label) = 0;
    virtual HRESULT Reserved2() = 0;
    // Succeeds when the value is an item value, handing out the item's own value; fails otherwise.
    virtual HRESULT Validate(VARIANT value, VARIANT* itemValue) = 0;
    // The position of the value, 0 with S_FALSE when no item has it.
    virtual HRESULT PositionOf(VARIANT* value, LONG* position) = 0;

protected:
    ~IZelItemList() = default;
};

COM_SMARTPTR_TYPEDEF(IZelParameter);
COM_SMARTPTR_TYPEDEF(IZelParamNotifier);
COM_SMARTPTR_TYPEDEF(IZelItemList);

// Dispatch ids of the parameter interface; the value is the default member, so a VARIANT holding
// a parameter converts to its value.
enum ZelParameterDispId : DISPID {
    DISPID_ZELPARAM_VALUE = DISPID_VALUE,
    DISPID_ZELPARAM_RESET = 1,
    DISPID_ZELPARAM_TYPE,
    DISPID_ZELPARAM_CONSTRAINT,
    DISPID_ZELPARAM_TYPEFIXED,
    DISPID_ZELPARAM_READONLY,
    DISPID_ZELPARAM_TEXT,
    DISPID_ZELPARAM_PARSETEXT,
    DISPID_ZELPARAM_FORMATVALUE,
    DISPID_ZELPARAM_UNITS,
    DISPID_ZELPARAM_UNITSFLAG,
    DISPID_ZELPARAM_SCALE,
    DISPID_ZELPARAM_OFFSET,
    DISPID_ZELPARAM_FORMAT,
    DISPID_ZELPARAM_MINIMUM,
    DISPID_ZELPARAM_MAXIMUM,
    DISPID_ZELPARAM_STEP,
    DISPID_ZELPARAM_ITEMS,
    DISPID_ZELPARAM_ADDITEM,
    DISPID_ZELPARAM_OWNER,
    DISPID_ZELPARAM_PARENT,
    DISPID_ZELPARAM_NAME,
    DISPID_ZELPARAM_CREATENOTIFIER,
    DISPID_ZELPARAM_PROPERTYDISPID,
    DISPID_ZELPARAM_DESCRIPTION,
    DISPID_ZELPARAM_INDEXOF,
    DISPID_ZELPARAM_VALUEAT,
};

BEGIN_DISPATCH_MAP(IZelParameter)
DISP_PROPGET(DISPID_ZELPARAM_VALUE, "Value", &IZelParameter::get_Value)
DISP_PROPPUT(DISPID_ZELPARAM_VALUE, "Value", &IZelParameter::put_Value)
DISP_METHOD(DISPID_ZELPARAM_RESET, "Reset", &IZelParameter::Reset)
DISP_PROPGET(DISPID_ZELPARAM_TYPE, "Type", &IZelParameter::get_Type)
DISP_PROPPUT(DISPID_ZELPARAM_TYPE, "Type", &IZelParameter::put_Type)
DISP_PROPGET(DISPID_ZELPARAM_CONSTRAINT, "Constraint", &IZelParameter::get_Constraint)
DISP_PROPPUT(DISPID_ZELPARAM_CONSTRAINT, "Constraint", &IZelParameter::put_Constraint)
DISP_PROPGET_BOOL(DISPID_ZELPARAM_TYPEFIXED, "TypeFixed", &IZelParameter::get_TypeFixed)
DISP_PROPPUT(DISPID_ZELPARAM_TYPEFIXED, "TypeFixed", &IZelParameter::put_TypeFixed)
DISP_PROPGET_BOOL(DISPID_ZELPARAM_READONLY, "ReadOnly", &IZelParameter::get_ReadOnly)
DISP_PROPPUT(DISPID_ZELPARAM_READONLY, "ReadOnly", &IZelParameter::put_ReadOnly)
DISP_PROPGET(DISPID_ZELPARAM_TEXT, "Text", &IZelParameter::get_Text)
DISP_PROPPUT(DISPID_ZELPARAM_TEXT, "Text", &IZelParameter::put_Text)
DISP_METHOD_RET(DISPID_ZELPARAM_PARSETEXT, "ParseText", &IZelParameter::ParseText)
DISP_METHOD_RET(DISPID_ZELPARAM_FORMATVALUE, "FormatValue", &IZelParameter::FormatValue)
DISP_PROPGET(DISPID_ZELPARAM_UNITS, "Units", &IZelParameter::get_Units)
DISP_PROPPUT(DISPID_ZELPARAM_UNITS, "Units", &IZelParameter::put_Units)
DISP_PROPGET_BOOL(DISPID_ZELPARAM_UNITSFLAG, "UnitsFlag", &IZelParameter::get_UnitsFlag)
DISP_PROPPUT(DISPID_ZELPARAM_UNITSFLAG, "UnitsFlag", &IZelParameter::put_UnitsFlag)
DISP_PROPGET(DISPID_ZELPARAM_SCALE, "Scale", &IZelParameter::get_Scale)
DISP_PROPPUT(DISPID_ZELPARAM_SCALE, "Scale", &IZelParameter::put_Scale)
DISP_PROPGET(DISPID_ZELPARAM_OFFSET, "Offset", &IZelParameter::get_Offset)
DISP_PROPPUT(DISPID_ZELPARAM_OFFSET, "Offset", &IZelParameter::put_Offset)
DISP_PROPGET(DISPID_ZELPARAM_FORMAT, "Format", &IZelParameter::get_Format)
DISP_PROPPUT(DISPID_ZELPARAM_FORMAT, "Format", &IZelParameter::put_Format)
DISP_PROPGET(DISPID_ZELPARAM_MINIMUM, "Minimum", &IZelParameter::get_Minimum)
DISP_PROPPUT(DISPID_ZELPARAM_MINIMUM, "Minimum", &IZelParameter::put_Minimum)
DISP_PROPGET(DISPID_ZELPARAM_MAXIMUM, "Maximum", &IZelParameter::get_Maximum)
DISP_PROPPUT(DISPID_ZELPARAM_MAXIMUM, "Maximum", &IZelParameter::put_Maximum)
DISP_PROPGET(DISPID_ZELPARAM_STEP, "Step", &IZelParameter::get_Step)
DISP_PROPPUT(DISPID_ZELPARAM_STEP, "Step", &IZelParameter::put_Step)
DISP_PROPGET(DISPID_ZELPARAM_ITEMS, "Items", &IZelParameter::get_Items)
DISP_PROPPUTREF(DISPID_ZELPARAM_ITEMS, "Items", &IZelParameter::putref_Items)
DISP_METHOD(DISPID_ZELPARAM_ADDITEM, "AddItem", &IZelParameter::AddItem)
DISP_PROPGET(DISPID_ZELPARAM_OWNER, "Owner", &IZelParameter::get_Owner)
DISP_PROPPUTREF(DISPID_ZELPARAM_PARENT, "Parent", &IZelParameter::putref_Parent)
DISP_PROPGET(DISPID_ZELPARAM_NAME, "Name", &IZelParameter::get_Name)
DISP_METHOD(DISPID_ZELPARAM_CREATENOTIFIER, "CreateNotifier", &IZelParameter::CreateNotifier)
DISP_PROPGET(DISPID_ZELPARAM_PROPERTYDISPID, "PropertyDispID", &IZelParameter::get_PropertyDispID)
DISP_PROPGET(DISPID_ZELPARAM_DESCRIPTION, "Description", &IZelParameter::get_Description)
DISP_METHOD_RET(DISPID_ZELPARAM_INDEXOF, "IndexOf", &IZelParameter::IndexOf)
DISP_METHOD_RET(DISPID_ZELPARAM_VALUEAT, "ValueAt", &IZelParameter::ValueAt)
END_DISPATCH_MAP()

enum ZelParamNotifierDispId : DISPID {
    DISPID_ZELNOTIFIER_INIT = 1,
    DISPID_ZELNOTIFIER_STOP,
    DISPID_ZELNOTIFIER_ACKNOWLEDGE,
    DISPID_ZELNOTIFIER_START,
};

BEGIN_DISPATCH_MAP(IZelParamNotifier)
DISP_METHOD(DISPID_ZELNOTIFIER_INIT, "Init", &IZelParamNotifier::Init)
DISP_METHOD(DISPID_ZELNOTIFIER_STOP, "Stop", &IZelParamNotifier::Stop)
DISP_METHOD(DISPID_ZELNOTIFIER_ACKNOWLEDGE, "Acknowledge", &IZelParamNotifier::Acknowledge)
DISP_METHOD(DISPID_ZELNOTIFIER_START, "Start", &IZelParamNotifier::Start)
END_DISPATCH_MAP()

enum ZelItemListDispId : DISPID {
    DISPID_ZELITEMS_ITEM = 1,
    DISPID_ZELITEMS_COUNT,
    DISPID_ZELITEMS_ADD,
    DISPID_ZELITEMS_CLONE,
    DISPID_ZELITEMS_VALUEOF,
    DISPID_ZELITEMS_LABELOF,
    DISPID_ZELITEMS_VALIDATE,
    DISPID_ZELITEMS_POSITIONOF,
};

BEGIN_DISPATCH_MAP(IZelItemList)
DISP_METHOD(DISPID_ZELITEMS_ITEM, "GetItem", &IZelItemList::GetItem)
DISP_PROPGET(DISPID_ZELITEMS_COUNT, "Count", &IZelItemList::get_Count)
DISP_METHOD(DISPID_ZELITEMS_ADD, "Add", &IZelItemList::Add)
DISP_METHOD_RET(DISPID_ZELITEMS_CLONE, "Clone", &IZelItemList::Clone)
DISP_METHOD_RET(DISPID_ZELITEMS_VALUEOF, "ValueOf", &IZelItemList::ValueOf)
DISP_METHOD_RET(DISPID_ZELITEMS_LABELOF, "LabelOf", &IZelItemList::LabelOf)
DISP_METHOD(DISPID_ZELITEMS_VALIDATE, "Validate", &IZelItemList::Validate)
DISP_METHOD_RET(DISPID_ZELITEMS_POSITIONOF, "PositionOf", &IZelItemList::PositionOf)
END_DISPATCH_MAP()
