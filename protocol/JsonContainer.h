// One JSON document of a server exchange and what client code needs around it: members by
// name as text or as JSON, the answer's error code, parsing, the document as ASCII JSON text
// or as a form body, and a dump to the log. Failures are thrown (HelperErrors.h): a member
// the document lacks, member access on an array or single value, text that is not JSON or
// that nests deeper than protocol::kMaxJsonDepth. Documents built in code may nest deeper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "protocol/Enumerations.h"
#include "protocol/WebForm.h"
#include "protocol/WireNames.h"

class JsonContainer {
public:
    using Document = rapidjson::Document;
    using Value = rapidjson::Value;

    // The member that carries an answer's error code.
    static constexpr std::string_view ErrCodeMember = wire::key::errCode;

    // The indexer's write side: container["name"] = "text" sets, reading converts to the text.
    class MemberText {
    public:
        MemberText& operator=(std::string_view value);
        operator std::string() const;

    private:
        friend class JsonContainer;
        MemberText(JsonContainer& container, std::string_view name)
            : container_(container), name_(name) {}
        JsonContainer& container_;
        std::string name_;
    };

    // An empty object.
    JsonContainer();
    // Shares the document (an empty object when none is given).
    explicit JsonContainer(std::shared_ptr<Document> json);
    // ParseData(json); an empty text leaves an empty object.
    explicit JsonContainer(std::string_view json);
    virtual ~JsonContainer() = default;

    bool IsCrypto = false;  // whether the document is to travel encrypted; read by no one here
    std::shared_ptr<Document> data;

protected:
    WebForm form;  // for derived transports; never filled here

public:
    std::unordered_map<std::string, std::string> header;

    // The member's text: a string as it is, an integer in decimal, a floating-point number
    // in general decimal notation that reads back as the same value (1000000, 0.0001, 1E-05,
    // 1E+15), "True" or "False", "" for null, "[object]" or "[array]".
    [[nodiscard]] MemberText operator[](std::string_view str) { return {*this, str}; }
    [[nodiscard]] std::string operator[](std::string_view str) const;

    // DEFAULT_ERROR when the member holds null; otherwise its text read as an ErrCode.
    [[nodiscard]] OrvandaApi::Enumerations::ErrCode errCode() const;

    // nullptr when the member holds null.
    [[nodiscard]] Value* GetDataJson(std::string_view str);
    [[nodiscard]] const Value* GetDataJson(std::string_view str) const;
    // Copies insert in: replaces the member in its place, or adds it at the end.
    void SetDataJson(std::string_view str, const Value& insert);

    // Every member (every entry of an array) goes; a single value is left as it is.
    void Clear();

    [[nodiscard]] virtual Document& GetJsonData() const { return *data; }
    [[nodiscard]] virtual std::string GetStringData() const;
    // The members as name=text pairs of a form body, in member order.
    [[nodiscard]] std::vector<std::uint8_t> GetPostData() const;
    // Empties the document, then reads the text into a new one; false for an empty text.
    virtual bool ParseData(std::string_view inputString);
    // One log line name=text per member.
    virtual void PrintData() const;

private:
    [[nodiscard]] const Value& Object() const;
    [[nodiscard]] const Value& Member(std::string_view str) const;
    void SetMember(std::string_view str, Value&& value);
};
