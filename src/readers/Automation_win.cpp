#include "common/Error.h"
#include "common/UniqueHandle.h"
#include "common/WideText_win.h"
#include "readers/Automation.h"

#include <cstdio>
#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>
#include <utility>
#include <windows.h>

namespace duvelin {

namespace {

// Text for messages: UTF-16 from the system as UTF-8.
std::string Utf8FromWide(const wchar_t* text, int length) {
    return text && length > 0 ? Narrow(std::wstring_view(text, static_cast<std::size_t>(length)))
                              : std::string();
}

// Values: UTF-16 strings as ANSI bytes. A character without an exact counterpart in the code page
// becomes its default character; best-fit look-alikes are not used.
std::string AnsiFromWide(const wchar_t* text, int length) {
    if (!text || length <= 0)
        return {};
    return CodePageFromWide(std::wstring_view(text, static_cast<std::size_t>(length)), CP_ACP,
                            WC_NO_BEST_FIT_CHARS);
}

std::wstring WideFromAnsi(const std::string& text) {
    return WideFromCodePage(text, CP_ACP);
}

// A BSTR, freed with the object.
struct BstrTraits {
    using Value = BSTR;
    static BSTR Invalid() { return nullptr; }
    static void Close(BSTR text) { SysFreeString(text); }
};
using Bstr = UniqueHandle<BstrTraits>;

// Text FormatMessageW allocated, freed with LocalFree.
struct LocalTextTraits {
    using Value = wchar_t*;
    static wchar_t* Invalid() { return nullptr; }
    static void Close(wchar_t* text) { LocalFree(text); }
};

// One COM reference, released with the object.
struct DispatchTraits {
    using Value = IDispatch*;
    static IDispatch* Invalid() { return nullptr; }
    static void Close(IDispatch* dispatch) { dispatch->Release(); }
};

// The system's text for an HRESULT, or "OLE-Fehler" and the code when it has none.
std::string HresultText(HRESULT result) {
    UniqueHandle<LocalTextTraits> buffer;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(buffer.Receive()), 0, nullptr);
    std::string text = Utf8FromWide(buffer.Get(), static_cast<int>(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "OLE-Fehler %08lX", static_cast<unsigned long>(result));
        text = code;
    }
    return text;
}

[[noreturn]] void ThrowHresult(HRESULT result, const std::string& subject = {}) {
    throw Error("EOleSysError", HresultText(result) + (subject.empty() ? "" : " (" + subject + ")"));
}

// VARIANTs that are cleared with the object.
class VariantArray {
public:
    explicit VariantArray(std::size_t count) : items_(count) {
        for (VARIANT& item : items_)
            VariantInit(&item);
    }
    ~VariantArray() {
        for (VARIANT& item : items_)
            VariantClear(&item);
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;

    VARIANT* Data() { return items_.empty() ? nullptr : items_.data(); }
    VARIANT& operator[](std::size_t index) { return items_[index]; }

private:
    std::vector<VARIANT> items_;
};

AutoObject WrapDispatch(IDispatch* dispatch);

// The value of type `type` stored at `data`: the VARIANT's own union, or what a VT_BYREF points to.
AutoValue ValueAt(VARTYPE type, const void* data) {
    switch (type) {
    case VT_EMPTY:
        return {};
    case VT_NULL:
        return AutoValue::Null();
    case VT_BSTR: {
        const BSTR text = *static_cast<const BSTR*>(data);
        return AutoValue(AnsiFromWide(text, static_cast<int>(SysStringLen(text))));
    }
    case VT_I1:
        return AutoValue::Signed(AutoKind::Int8, *static_cast<const signed char*>(data));
    case VT_UI1:
        return AutoValue::Unsigned(AutoKind::UInt8, *static_cast<const unsigned char*>(data));
    case VT_I2:
        return AutoValue::Signed(AutoKind::Int16, *static_cast<const SHORT*>(data));
    case VT_UI2:
        return AutoValue::Unsigned(AutoKind::UInt16, *static_cast<const USHORT*>(data));
    case VT_I4:
        return AutoValue::Signed(AutoKind::Int32, *static_cast<const LONG*>(data));
    case VT_UI4:
        return AutoValue::Unsigned(AutoKind::UInt32, *static_cast<const ULONG*>(data));
    case VT_I8:
        return AutoValue::Signed(AutoKind::Int64, *static_cast<const LONGLONG*>(data));
    case VT_UI8:
        return AutoValue::Unsigned(AutoKind::UInt64, *static_cast<const ULONGLONG*>(data));
    case VT_R4:
        return AutoValue::Single(*static_cast<const FLOAT*>(data));
    case VT_R8:
        return AutoValue::Double(*static_cast<const DOUBLE*>(data));
    case VT_CY:
        return AutoValue::Currency(static_cast<const CY*>(data)->int64);
    case VT_DATE:
        return AutoValue::Date(*static_cast<const DATE*>(data));
    case VT_BOOL:
        return AutoValue::Bool(*static_cast<const VARIANT_BOOL*>(data) != VARIANT_FALSE);
    case VT_DISPATCH: {
        IDispatch* dispatch = *static_cast<IDispatch* const*>(data);
        if (dispatch)
            dispatch->AddRef();
        return AutoValue(WrapDispatch(dispatch));
    }
    case VT_UNKNOWN: {
        // An object that only offers IUnknown is still callable when it answers for IDispatch.
        IUnknown* unknown = *static_cast<IUnknown* const*>(data);
        IDispatch* dispatch = nullptr;
        if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
            return AutoValue(WrapDispatch(dispatch));
        return AutoValue::Other("Unknown");
    }
    case VT_INT:
        return AutoValue::Other("Int");
    case VT_UINT:
        return AutoValue::Other("UInt");
    case VT_DECIMAL:
        return AutoValue::Other("Decimal");
    case VT_ERROR:
        return AutoValue::Other("Error");
    default:
        return AutoValue::Other("VarType " + std::to_string(type));
    }
}

AutoValue FromVariant(const VARIANT& variant) {
    const VARTYPE type = variant.vt;
    if (type & VT_ARRAY)
        return AutoValue::Other("Array");
    if (type & VT_BYREF) {
        const VARTYPE target = type & VT_TYPEMASK;
        if (!variant.byref)
            return AutoValue::Other("ByRef");
        if (target == VT_VARIANT)
            return AutoValue::ByRef(FromVariant(*static_cast<const VARIANT*>(variant.byref)));
        return AutoValue::ByRef(ValueAt(target, variant.byref));
    }
    // Every member of the VARIANT's value union starts at the same address.
    return ValueAt(type, &variant.bVal);
}

// Fills `variant` (empty before) with an argument's value.
void ToVariant(const AutoValue& value, VARIANT& variant) {
    switch (value.Kind()) {
    case AutoKind::Empty:
        return;
    case AutoKind::Null:
        variant.vt = VT_NULL;
        return;
    case AutoKind::String: {
        const std::wstring wide = WideFromAnsi(value.Text());
        variant.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!variant.bstrVal)
            ThrowHresult(E_OUTOFMEMORY);
        variant.vt = VT_BSTR;
        return;
    }
    case AutoKind::Int8:
    case AutoKind::Int16:
    case AutoKind::Int32:
        variant.vt = VT_I4;
        variant.lVal = static_cast<LONG>(value.SignedValue());
        return;
    case AutoKind::Int64:
        variant.vt = VT_I8;
        variant.llVal = value.SignedValue();
        return;
    case AutoKind::UInt8:
    case AutoKind::UInt16:
    case AutoKind::UInt32:
        variant.vt = VT_UI4;
        variant.ulVal = static_cast<ULONG>(value.UnsignedValue());
        return;
    case AutoKind::UInt64:
        variant.vt = VT_UI8;
        variant.ullVal = value.UnsignedValue();
        return;
    case AutoKind::Single:
    case AutoKind::Double:
        variant.vt = VT_R8;
        variant.dblVal = value.Real();
        return;
    case AutoKind::Currency:
        variant.vt = VT_CY;
        variant.cyVal.int64 = value.SignedValue();
        return;
    case AutoKind::Date:
        variant.vt = VT_DATE;
        variant.date = value.Real();
        return;
    case AutoKind::Bool:
        variant.vt = VT_BOOL;
        variant.boolVal = value.Boolean() ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case AutoKind::ByRef:
        ToVariant(value.Target(), variant);
        return;
    case AutoKind::Object: // the program passes no objects as arguments
    case AutoKind::Other:
        break;
    }
    throw Error("EVariantTypeCastError",
                "Eine Variante des Typs (" + value.TypeName() + ") kann nicht übergeben werden");
}

// One IDispatch, called late-bound by name.
class ComDispatch : public AutoObject::Impl {
public:
    explicit ComDispatch(IDispatch* dispatch) : dispatch_(dispatch) {}

    AutoValue Call(std::string_view name, const std::vector<AutoValue>& args) override {
        std::wstring wideName = WideFromAnsi(std::string(name));
        LPOLESTR names[] = {wideName.data()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT result = dispatch_.Get()->GetIDsOfNames(IID_NULL, names, 1, GetUserDefaultLCID(), &id);
        if (result == DISP_E_UNKNOWNNAME)
            throw Error("EOleError", "Methode '" + std::string(name) +
                                         "' wird vom Automatisierungsobjekt nicht unterstützt");
        if (FAILED(result))
            ThrowHresult(result);

        // COM takes positional arguments last to first.
        VariantArray arguments(args.size());
        for (std::size_t i = 0; i < args.size(); ++i)
            ToVariant(args[i], arguments[args.size() - 1 - i]);
        DISPPARAMS params{};
        params.rgvarg = arguments.Data();
        params.cArgs = static_cast<UINT>(args.size());
        const WORD flags =
            args.empty() ? WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET) : WORD(DISPATCH_METHOD);

        VariantArray answer(1);
        EXCEPINFO exception{};
        UINT argumentError = 0;
        result =
            dispatch_.Get()->Invoke(id, IID_NULL, 0, flags, &params, &answer[0], &exception, &argumentError);
        if (result == DISP_E_EXCEPTION)
            ThrowException(exception);
        if (FAILED(result))
            ThrowHresult(result);
        return FromVariant(answer[0]);
    }

private:
    // The server's own description of the failure, or the text of its code.
    [[noreturn]] static void ThrowException(EXCEPINFO& exception) {
        if (exception.pfnDeferredFillIn)
            exception.pfnDeferredFillIn(&exception);
        const Bstr source(exception.bstrSource);
        const Bstr description(exception.bstrDescription);
        const Bstr helpFile(exception.bstrHelpFile);
        std::string text = Utf8FromWide(description.Get(), static_cast<int>(SysStringLen(description.Get())));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.empty())
            text = HresultText(exception.scode != 0 ? exception.scode : HRESULT(exception.wCode));
        throw Error("EOleException", text);
    }

    UniqueHandle<DispatchTraits> dispatch_;
};

// Takes over one reference; a null pointer gives an empty object.
AutoObject WrapDispatch(IDispatch* dispatch) {
    if (!dispatch)
        return AutoObject();
    return AutoObject(std::make_shared<ComDispatch>(dispatch));
}

} // namespace

AutoObject CreateOleObject(const std::string& progId) {
    const std::wstring wideId = WideFromAnsi(progId);
    CLSID classId{};
    HRESULT result = CLSIDFromProgID(wideId.c_str(), &classId);
    if (FAILED(result))
        ThrowHresult(result, progId);
    IDispatch* dispatch = nullptr;
    result = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&dispatch));
    if (FAILED(result))
        ThrowHresult(result, progId);
    return WrapDispatch(dispatch);
}

} // namespace duvelin
