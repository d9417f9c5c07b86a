// What a host declares to the algorithm scripts: classes with their constructors, methods,
// properties and events, global functions, enumerations, types, constants and objects. A library
// is filled once and then only read, so one library can serve engines on several threads; each
// engine instantiates the values it needs from it.
#pragma once

#include "extension/script/value.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::ext::script {

class Engine;
class ClassDef;

// A constant as registered: plain data, so that no engine's values are shared.
struct Literal {
  enum class Kind : uint8_t { Empty, Null, Bool, Int, Double, String };
  Kind kind = Kind::Empty;
  int64_t i = 0;
  double d = 0;
  std::string s;

  static Literal FromValue(const Value& v);
  Value ToValue() const;
};

// The static kind of a declared type name ("Integer", "string", "TColor", "TTrack"...).
enum class TypeKind : uint8_t { Variant, Int, Double, Bool, String, Object, Array };

struct ParamDef {
  std::string name;
  std::string typeName;
  TypeKind kind = TypeKind::Variant;
  bool byRef = false;
  bool hasDefault = false;
  Literal defaultValue;
  std::string defaultName; // a constant or enumeration name given as default
};

// A declaration text parsed: "function Copy(s: String; from, count: Integer): String".
struct Signature {
  std::string name;
  std::vector<ParamDef> params;
  std::string resultType;
  TypeKind resultKind = TypeKind::Variant;
  bool isFunction = false;
  bool isConstructor = false;
  bool hasVarParams = false; // some parameter is written back to the caller
  // The handler reads no script variable and runs no script while it runs, so that a global
  // passed to a var parameter may lend its value for the call (as a local always does), and a
  // text or an array it changes has no other holder to copy it for. True for prepared functions.
  bool globalsLend = false;
  // The parameters' kinds side by side, for the conversion before each call; empty when no
  // parameter has a kind that needs one.
  std::vector<TypeKind> paramKinds;
  // Set for guarded host members: an argument that does not convert to its declared type is
  // reported here (followed by the member name) instead of stopping the script.
  std::string errorPrefix;
};

// What a call handler receives: the instance (null for global functions and static classes; null
// with the class set for constructors), the class the member was declared for, the member's name
// in upper case (methods "EXECUTE", plain properties "NAME", indexed properties "NAME.GET" and
// "NAME.SET"), the parameters in declaration order with defaults filled in, and the result.
// A handler writes var parameters back into their position of the parameter span.
struct Call {
  Engine& engine;
  void* instance;
  const ClassDef* cls;
  const std::string& name;
  std::span<Value> params;
  Value& result;
  bool managed; // the instance is a ManagedObject (made by a script or handed to the engine)
};

using Handler = std::function<void(Call&)>;

// Where the errors of a class's handlers are reported: at the prefix of the member's kind
// followed by the upper-cased member name the handler receives ("TTrack.get." + "OWNER"). An
// empty getter or setter prefix falls back to the methods' one.
struct ErrorPrefixes {
  ErrorPrefixes(std::string methodPrefix = {}, std::string getterPrefix = {},
                std::string setterPrefix = {})
      : methods(std::move(methodPrefix)), getters(std::move(getterPrefix)),
        setters(std::move(setterPrefix)) {}
  std::string methods;
  std::string getters;
  std::string setters;
};

enum class MemberKind : uint8_t { Method, Constructor, Property, IndexedProperty, Event };

struct MemberDef {
  MemberKind kind = MemberKind::Method;
  std::string upperName;
  Signature sig;                       // methods and constructors
  std::string typeName;                // properties and events
  std::vector<std::string> indexTypes; // indexed properties
  Handler handler;                     // methods, constructors, indexed properties, events
  Handler getter, setter;              // plain properties
  bool readOnly = false;
  const ClassDef* owner = nullptr;
};

class ClassDef {
public:
  ClassDef(std::string name, std::string ancestor, bool extension)
      : fName(std::move(name)), fAncestorName(std::move(ancestor)), fExtension(extension) {}

  const std::string& Name() const { return fName; }
  const std::string& AncestorName() const { return fAncestorName; }
  bool IsExtension() const { return fExtension; }
  const MemberDef* FindOwn(const std::string& upperName) const;
  const MemberDef* DefaultProperty() const { return fDefault; }
  const MemberDef* FirstConstructor() const { return fFirstConstructor; }

  // Registration; a declaration that does not parse is recorded in the library's errors and the
  // member is left out.
  ClassDef& AddConstructor(std::string_view declaration, Handler handler);
  ClassDef& AddMethod(std::string_view declaration, Handler handler);
  ClassDef& AddProperty(std::string_view name, std::string_view typeName, Handler getter,
                        Handler setter = nullptr);
  ClassDef& AddIndexProperty(std::string_view name, std::string_view indexTypes,
                             std::string_view typeName, Handler handler, bool readOnly = false);
  ClassDef& AddDefaultProperty(std::string_view name, std::string_view indexTypes,
                               std::string_view typeName, Handler handler, bool readOnly = false);
  // The handler receives "NAME.SET" with the routine's name as the only parameter ("0" for nil);
  // Engine::FindRoutine turns the name into something to call (see EventAdapter).
  ClassDef& AddEvent(std::string_view name, std::string_view eventType, Handler handler);
  // Members added from now on are guarded: an exception their handler throws goes to the
  // engine's OnHostError with its location, and the call returns with an empty result.
  ClassDef& SetErrorPrefixes(ErrorPrefixes prefixes);

private:
  friend class Library;
  MemberDef& Add(MemberDef member);

  std::string fName;
  std::string fAncestorName;
  bool fExtension;
  std::vector<std::unique_ptr<MemberDef>> fMembers;
  std::unordered_map<std::string, const MemberDef*> fByName;
  const MemberDef* fDefault = nullptr;
  const MemberDef* fFirstConstructor = nullptr;
  std::vector<std::string>* fErrors = nullptr;
  ErrorPrefixes fPrefixes;
};

struct FunctionDef {
  Signature sig;
  std::string upperName;
  Handler handler;
};

// A global function in a table of static data: its declaration is read the first time a script
// names the function, so that a library of many functions costs a program only the ones it uses.
struct PreparedFunction {
  std::string_view declaration;
  void (*handler)(Call&);
};

struct ConstDef {
  std::string name;
  std::string typeName;
  Literal value;
};

struct ObjectDef {
  std::string name;
  std::string className;
  void* instance = nullptr;
};

class Library {
public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  ClassDef& AddClass(std::string_view name, std::string_view ancestor);
  // Members added to a class that another library (or the engine itself) declares.
  ClassDef& ExtendClass(std::string_view name);
  bool AddMethod(std::string_view declaration, Handler handler);
  // The functions of a static table (kept, not copied), guarded as those added one by one. A
  // library takes one such table. Their handlers read nothing of a script but their parameters
  // (Signature::globalsLend).
  void AddPreparedFunctions(std::span<const PreparedFunction> table);
  // Classes that `fill` registers, into a library of their own, the first time one of `names`
  // (upper case) is looked up. They may not extend other classes.
  void AddDeferredClasses(std::vector<std::string> names, void (*fill)(Library&));
  // Global functions added from now on are guarded as ClassDef::SetErrorPrefixes says.
  void SetFunctionErrorPrefix(std::string prefix) { fFunctionPrefix = std::move(prefix); }
  void AddConst(std::string_view name, std::string_view typeName, Literal value);
  void AddConst(std::string_view name, std::string_view typeName, const Value& value) {
    AddConst(name, typeName, Literal::FromValue(value));
  }
  // Names get their ordinals from 0 as integer constants; the type counts as integer.
  void AddEnum(std::string_view typeName, std::string_view names);
  // A set's element names are constants of their bit (1, 2, 4...); a set value is their sum.
  void AddEnumSet(std::string_view typeName, std::string_view names);
  void AddType(std::string_view name, TypeKind kind);
  void AddObject(std::string_view name, void* instance, std::string_view className);

  // Look-ups by upper-cased name.
  const ClassDef* FindClass(const std::string& upper) const;
  const FunctionDef* FindFunction(const std::string& upper) const;
  const ConstDef* FindConst(const std::string& upper) const;
  const ObjectDef* FindObject(const std::string& upper) const;
  const TypeKind* FindType(const std::string& upper) const;
  const std::vector<std::unique_ptr<ClassDef>>& Extensions() const { return fExtensions; }

  // Declarations that did not parse, with the reason (prepared and deferred ones read now).
  std::vector<std::string> Errors() const;

private:
  struct Prepared;
  struct Deferred;
  std::unique_ptr<Prepared> fPrepared;
  std::unique_ptr<Deferred> fDeferred;
  std::unordered_map<std::string, std::unique_ptr<ClassDef>> fClasses;
  std::vector<std::unique_ptr<ClassDef>> fExtensions;
  std::unordered_map<std::string, FunctionDef> fFunctions;
  std::unordered_map<std::string, ConstDef> fConsts;
  std::unordered_map<std::string, ObjectDef> fObjects;
  std::unordered_map<std::string, TypeKind> fTypes;
  std::vector<std::string> fErrors;
  std::string fFunctionPrefix;
};

// The handler inside an exception guard reporting at `prefix` + the member name; the handler as
// it is for an empty prefix.
Handler GuardHandler(std::string prefix, Handler handler);

std::string UpperName(std::string_view name);
// The kind a type name stands for among the built-in names; Variant when unknown.
TypeKind BuiltinTypeKind(std::string_view typeName);
// Parses a Pascal-style declaration header; false and a reason when it is malformed.
bool ParseDeclaration(std::string_view text, Signature& out, std::string& error);

} // namespace qev::ext::script
