// The format-property proxies as the host's markup reader and writer use
// them: through the persistence interface only, element by element.
#include "QuillsetEditor/FormatPropertyProxies.h"

#include "FormatTestSupport.h"

namespace {

using Platform::ComBSTR;

// The Guid values expected in the written markup: this one on the set's element, the next on the
// element of each property.
const char16_t kSetGuid[] = u"{A10D0A88-7D86-45B3-B4D8-B92AB957C933}";
const char16_t kPropertyGuid[] = u"{617C964C-2237-48D7-BE44-6E6BFE882316}";

// Converts to UTF-8, so that names and GUIDs can be joined and compared with the markup, which
// writeXML returns as bytes.
std::string narrow(const char16_t* text)
{
    return KVXCore::KVXString(text).toUTF8<std::string>();
}

struct Attribute {
    const char16_t* name;
    const char16_t* value;
};

// What the reader meets inside "FormatProperties", and the markup the set
// is expected to write back for it.
struct Element {
    // Kept in a vector because the order counts: the attributes are set one after another as
    // listed.
    std::vector<Attribute> attributes;
    // Holds the values as stored, not as read: "1,5" comes back as "1.5", and "True" as "false".
    std::string written;
};

// Writes the object to memory and returns the markup. hr starts as E_FAIL, so the check also fails
// if the callback is never run.
std::string serialized(IPersistable2& object, bool asType)
{
    HRESULT hr = E_FAIL;
    std::string xml = writeXML([&](VARIANT serializer) {
        hr = asType ? object.SerializeAsType(ComBSTR(u"FormatProperties"), serializer, 0) : object.Serialize(serializer, 0);
    });
    EXPECT_EQ(hr, S_OK);
    return xml;
}

} // namespace

// Replays a load followed by a save. Each round fills a fresh property through its proxy, checks
// its markup and adds it to the set. The expected document grows by the same text, so the set has
// to write its children in the order in which they were added.
TEST(PersistableProxies, TheReadersCallsRebuildTheMarkupAndTheRestChangeNothing)
{
    const std::string guid = " Guid=\"" + narrow(kPropertyGuid) + "\"";
    // The attribute written has to match the type that was stored: IntValue and ModifierDblVal in
    // the first element, StrValue and ModifierStrVal in the second.
    const std::vector<Element> elements = {
        {{{u"Type", u"50002"},
          {u"Name", u"FONTSIZE"},
          {u"Enabled", u"true"},
          {u"IntValue", u"12"},
          {u"ModifierType", u"2"},
          {u"ModifierDblVal", u"1,5"}},
         "<FormatProperty" + guid +
             " Type=\"50002\" Name=\"FONTSIZE\" Enabled=\"true\" IntValue=\"12\" ModifierType=\"2\" ModifierDblVal=\"1.5\"/>"},
        {{{u"Type", u"50001"},
          {u"Name", u"FONTFACE"},
          {u"Enabled", u"True"},
          {u"StrValue", u"Arial"},
          {u"ModifierType", u"1"},
          {u"ModifierStrVal", u"Serif"}},
         "<FormatProperty" + guid +
             " Type=\"50001\" Name=\"FONTFACE\" Enabled=\"false\" StrValue=\"Arial\" ModifierType=\"1\" ModifierStrVal=\"Serif\"/>"},
    };

    SetPointer set = newSet();
    auto object = made<ObjectFormatPropertiesProxy>();
    ASSERT_EQ(object->put_FormatProperties(byRef(set.get())), S_OK);
    IPersistable2& parent = *object;
    // Points at the set and is passed to the children as well. The markup compared below shows
    // that it leaves no trace in either.
    VARIANT editorArgument = byRef(set.get());
    EXPECT_EQ(parent.InitAfterLoad(ComBSTR(u"page 1"), editorArgument), S_OK);
    // The set's own element carries attributes it has no use for.
    EXPECT_EQ(parent.SetAttribute(ComBSTR(u"Guid"), ComBSTR(kSetGuid)), S_OK);
    EXPECT_EQ(parent.SetAttribute(ComBSTR(u"Type"), ComBSTR(u"50003")), S_OK);
    // Accepted but not kept: the opening tag expected below has neither a Type nor a Name.
    EXPECT_EQ(parent.SetAttribute(ComBSTR(u"Name"), ComBSTR(u"set")), S_OK);

    std::string expected = "<FormatProperties Guid=\"" + narrow(kSetGuid) + "\">";
    for (const Element& element : elements) {
        // A raw pointer, because the set takes the property over in the last AddChild of the
        // round, and SetDeleter later deletes it through clear.
        FormatPropertyImp* property = FormatPropertyImp::create();
        // This reference to the proxy ends with the round, while the property lives on in the set
        // and is written again after the loop.
        auto proxy = made<CFormatPropertyProxy>();
        ASSERT_EQ(proxy->put_FormatProperty(byRef(property)), S_OK);
        IPersistable2& child = *proxy;
        EXPECT_EQ(child.InitAfterLoad(ComBSTR(u"page 1"), editorArgument), S_OK);
        // "Guid" names the class that reads the element; it is no field.
        EXPECT_EQ(child.SetAttribute(ComBSTR(u"Guid"), ComBSTR(kPropertyGuid)), E_FAIL);
        for (const Attribute& attribute : element.attributes)
            EXPECT_EQ(child.SetAttribute(ComBSTR(attribute.name), ComBSTR(attribute.value)), S_OK)
                << narrow(attribute.name);
        // A property has no children of its own; one offered is ignored.
        EXPECT_EQ(child.AddChild(ComBSTR(u"FormatProperty"), object.get()), S_OK);
        // Even a different element name gets S_OK here, whereas the set's proxy answers an unknown
        // child name with E_FAIL.
        EXPECT_EQ(child.AddChild(ComBSTR(u"FormatProperties"), &parent), S_OK);
        EXPECT_EQ(serialized(child, true), "") << "written only as its plain type";
        // Checked before the property joins the set, so a wrong element shows up here and not only
        // in the whole document.
        EXPECT_EQ(serialized(child, false), element.written);
        ASSERT_EQ(parent.AddChild(ComBSTR(u"FormatProperty"), &child), S_OK);
        expected += element.written;
    }
    expected += "</FormatProperties>";

    EXPECT_EQ(parent.SetAttribute(ComBSTR(u"Guid"), ComBSTR(u"{00000000-0000-0000-0000-000000000000}")), S_OK);
    EXPECT_EQ(serialized(parent, true), "");
    EXPECT_EQ(serialized(parent, false), expected);
    // One property for each of the two elements: the children offered to the property proxies have
    // not found their way into the set.
    LONG count = 0;
    set->getCount(&count);
    EXPECT_EQ(count, 2);
}

TEST(PersistableProxies, MarkupVersionsAreKeptAsGivenAndNeverWritten)
{
    std::unique_ptr<FormatPropertyImp> property = newProperty();
    SetPointer set = newSet();
    auto propertyProxy = made<CFormatPropertyProxy>();
    auto setProxy = made<ObjectFormatPropertiesProxy>();
    ASSERT_EQ(propertyProxy->put_FormatProperty(byRef(property.get())), S_OK);
    ASSERT_EQ(setProxy->put_FormatProperties(byRef(set.get())), S_OK);
    // Both proxies share CPersistableImpl, so one loop can test them. The stored versions are read
    // through that class, because the interface's own getter returns E_NOTIMPL.
    CPersistableImpl* proxies[] = {propertyProxy.get(), setProxy.get()};
    for (CPersistableImpl* proxy : proxies) {
        IPersistable2& persistable = *proxy;
        // Taken before a version is set, as the reference for the comparison further down.
        const std::string before = serialized(persistable, false);
        EXPECT_EQ(proxy->markupVersion().str(), u"");
        EXPECT_EQ(proxy->saveMarkupVersion(), 0);

        // A copy is kept, whole, embedded characters too.
        BSTR given = SysAllocStringLen(u"3.0\0b", 5);
        EXPECT_EQ(persistable.SetMarkupVersion(given), S_OK);
        // Freed before the version is read back, so a proxy that had kept just the pointer would
        // now refer to released memory.
        SysFreeString(given);
        EXPECT_EQ(proxy->markupVersion().str(), std::u16string(u"3.0\0b", 5));
        EXPECT_EQ(persistable.SetSaveMarkupVersion(-1), S_OK);
        EXPECT_EQ(proxy->saveMarkupVersion(), -1);
        BSTR read = nullptr;
        EXPECT_EQ(persistable.GetMarkupVersion(&read), E_NOTIMPL);
        // The failed call must leave no string behind that the caller would have to free.
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(serialized(persistable, false), before);

        EXPECT_EQ(persistable.SetMarkupVersion(nullptr), S_OK);
        EXPECT_EQ(proxy->markupVersion().str(), u"");
        // Like the -1 above, the 2 is stored as it comes.
        EXPECT_EQ(persistable.SetSaveMarkupVersion(2), S_OK);
        EXPECT_EQ(proxy->saveMarkupVersion(), 2);
    }
}

TEST(PersistableProxies, EachProxyHandsBackTheObjectItWrapsUntilGivenAnother)
{
    std::unique_ptr<FormatPropertyImp> first = newProperty(), second = newProperty();
    SetPointer firstSet = newSet(), secondSet = newSet();
    auto propertyProxy = made<CFormatPropertyProxy>();
    auto setProxy = made<ObjectFormatPropertiesProxy>();
    // The two proxies name their methods differently, so these are wrapped in functions of one
    // shape and the same steps can run on both.
    struct Proxy {
        std::function<HRESULT(VARIANT)> put;
        std::function<HRESULT(VARIANT*)> get;
        // Borrowed from the smart pointers above, which remain the owners; being wrapped does not
        // change that.
        void* first;
        void* second;
    } proxies[] = {
        {[&](VARIANT v) { return propertyProxy->put_FormatProperty(v); },
         [&](VARIANT* v) { return propertyProxy->get_FormatProperty(v); }, first.get(), second.get()},
        {[&](VARIANT v) { return setProxy->put_FormatProperties(v); },
         [&](VARIANT* v) { return setProxy->get_FormatProperties(v); }, firstSet.get(), secondSet.get()},
    };
    // Gives the wrapped pointer, or null when the call fails or the type is not VT_BYREF, so null
    // stands for a proxy that holds nothing.
    auto held = [](const Proxy& proxy) {
        VARIANT out;
        VariantInit(&out);
        HRESULT hr = proxy.get(&out);
        return hr == S_OK && out.vt == VT_BYREF ? out.byref : nullptr;
    };
    for (const Proxy& proxy : proxies) {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(proxy.get(&out), E_FAIL) << "nothing wrapped yet";
        EXPECT_EQ(out.vt, VT_EMPTY);
        // Each entry starts from a good pointer and is spoiled in one way: an empty type, a null
        // pointer, or VT_BYREF combined with VT_I4. The last one shows that the type must equal
        // VT_BYREF, not merely contain its bit.
        VARIANT wrong[3];
        for (VARIANT& v : wrong)
            v = byRef(proxy.first);
        wrong[0].vt = VT_EMPTY;
        wrong[1].byref = nullptr;
        wrong[2].vt = VT_BYREF | VT_I4;
        // The proxy holds nothing in step 0, the first object in step 1 and the second in step 2.
        // The bad arguments are offered before the held pointer is read, so a refused put has to
        // leave the earlier one in place.
        for (int step = 0; step < 3; ++step) {
            for (const VARIANT& v : wrong)
                EXPECT_EQ(proxy.put(v), E_FAIL);
            void* expected = step == 0 ? nullptr : step == 1 ? proxy.first : proxy.second;
            EXPECT_EQ(held(proxy), expected) << step;
            // Step 0 puts the first object and step 1 the second, each to be checked in the
            // following round.
            if (step < 2) {
                ASSERT_EQ(proxy.put(byRef(step == 0 ? proxy.first : proxy.second)), S_OK);
            }
        }
    }
}

TEST(PersistableProxies, ErrorInfoIsSupportedOnEachProxysOwnInterfaceOnly)
{
    auto propertyProxy = made<CFormatPropertyProxy>();
    auto setProxy = made<ObjectFormatPropertiesProxy>();
    struct Case {
        // Each proxy is cast to its own interface first, which settles which base supplies the
        // IUnknown pointer.
        IUnknown* proxy;
        IID own;
        IID other;
    } cases[] = {
        {static_cast<IFormatPropertyProxy*>(propertyProxy.get()), Platform::uuidof<IFormatPropertyProxy>(),
         Platform::uuidof<IObjectFormatPropertiesProxy>()},
        {static_cast<IObjectFormatPropertiesProxy*>(setProxy.get()), Platform::uuidof<IObjectFormatPropertiesProxy>(),
         Platform::uuidof<IFormatPropertyProxy>()},
    };
    for (const Case& c : cases) {
        Platform::ComPtr<ISupportErrorInfo> errors;
        // Starting from IUnknown also proves that a client can reach ISupportErrorInfo through
        // QueryInterface.
        ASSERT_EQ(errors.queryFrom(c.proxy), S_OK);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(c.own), S_OK);
        // S_FALSE is a success code, so the exact value has to be compared; a SUCCEEDED test would
        // accept both answers.
        for (const IID& iid : {c.other, Platform::uuidof<IPersistable2>(), IID_IUnknown})
            EXPECT_EQ(errors->InterfaceSupportsErrorInfo(iid), S_FALSE);
    }
}
