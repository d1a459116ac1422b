#pragma once
// The Python classes of the system, generated from the records' field tables.
//
// Every class is a heap type named "builtins.<Class>", made once per process on first need.
// An object holds one value (a record, an enumeration member, a binding object) inline, next to
// a borrow counter: n > 0 while n readers hold it, -1 while a writer does. Attributes read copies;
// arguments are extracted as copies, so nothing a caller does later reaches what the core got.
//
// A record class is described by specialising ClassSpec; the class takes the record's name:
//   template <> struct ClassSpec<Account> {
//       static constexpr std::string_view doc = "Account";        // optional
//       static constexpr TextForm text_form = TextForm::Record;   // or Default / Custom (repr())
//       // optional: str(PyObject*) when str() differs from repr()
//       // optional: constructor parameters (field names, checked when compiled), how many are
//       // required, a finish(T&) hook, methods (PyMethodDef*), subclassable, repr(PyObject*),
//       // attributes (false: no getters), name (a class name other than the record's)
//   };
// A value that holds Python objects names them for the cyclic garbage collector, so that a cycle
// through it is collected: `static int traverse(T&, visitproc, void*)` visits each of them and
// `static void clear(T&)` lets them all go (Collected below).
#include <Python.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/args.hpp"
#include "framework/errors.hpp"
#include "framework/py_ref.hpp"
#include "schema/enums.hpp"
#include "schema/record.hpp"
#include "schema/text_form.hpp"

namespace dorvi_qev::framework {

enum class TextForm { Default, Record, Custom };

template <class T>
struct ClassSpec;

template <class T>
concept RecordClass = sdk_core::schema::Record<T> && requires {
    { ClassSpec<T>::text_form } -> std::convertible_to<TextForm>;
};
template <class T>
concept EnumClass = sdk_core::schema::Enumeration<T>;
template <class T>
concept PyClass = RecordClass<T> || EnumClass<T>;
template <class T>
concept Collected = RecordClass<T> && requires(T& value, visitproc visit, void* arg) {
    { ClassSpec<T>::traverse(value, visit, arg) } -> std::same_as<int>;
    ClassSpec<T>::clear(value);
};

template <class T>
struct Object {
    PyObject_HEAD std::int64_t borrow;
    T value;
};

template <class T>
Object<T>* as_object(PyObject* self) {
    return reinterpret_cast<Object<T>*>(self);
}

// ---- borrows ----

template <class T>
class SharedBorrow {
public:
    explicit SharedBorrow(PyObject* self) : o_(as_object<T>(self)) {
        if (o_->borrow == -1) raise(PyExc_RuntimeError, "Already mutably borrowed");
        ++o_->borrow;
    }
    ~SharedBorrow() { --o_->borrow; }
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    const T& value() const { return o_->value; }

private:
    Object<T>* o_;
};

// ---- type objects ----

template <class T>
constexpr std::string_view class_name() {
    if constexpr (EnumClass<T>)
        return sdk_core::schema::type_name<T>();
    else if constexpr (requires { ClassSpec<T>::name; })
        return ClassSpec<T>::name;
    else
        return sdk_core::schema::Describe<T>::name;
}

template <class T>
struct TypeCell {
    static inline PyObject* type = nullptr;  // one per class for the whole process
    static inline bool complete = false;     // class attributes placed
};

template <PyClass T>
PyObject* make_type();  // new type in the cell, or nullptr with the Python error set

// The class's type; on failure the error is printed and a RuntimeError raised (PythonError thrown).
template <PyClass T>
PyTypeObject* type_object() {
    if (!TypeCell<T>::type && !make_type<T>()) {
        PyErr_Print();
        raise(PyExc_RuntimeError, "failed to create type object for " + std::string(class_name<T>()));
    }
    return reinterpret_cast<PyTypeObject*>(TypeCell<T>::type);
}

// For the module's registration: the failure becomes the import's error.
template <PyClass T>
PyObject* type_for_registration() {
    if (TypeCell<T>::type || make_type<T>()) return TypeCell<T>::type;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const std::string text = "An error occurred while initializing class " + std::string(class_name<T>());
    PyRef error = PyRef::steal(PyObject_CallFunction(PyExc_RuntimeError, "s", text.c_str()));
    if (error && value) PyException_SetCause(error.get(), value), value = nullptr;
    Py_XDECREF(type), Py_XDECREF(value), Py_XDECREF(traceback);
    if (error) PyErr_SetObject(PyExc_RuntimeError, error.get());
    return nullptr;
}

// ---- wrap and extract ----

template <PyClass T>
PyObject* wrap(T value) {
    static_assert(std::is_nothrow_move_constructible_v<T>);
    PyTypeObject* type = type_object<T>();
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* obj = alloc(type, 0);
    if (!obj) throw PythonError{};
    auto* o = as_object<T>(obj);
    o->borrow = 0;
    new (&o->value) T(std::move(value));
    return obj;
}

template <PyClass T>
bool is_instance(PyObject* object) {
    return PyObject_TypeCheck(object, type_object<T>());
}

template <PyClass T>
T extract_copy(PyObject* object) {
    if (!is_instance<T>(object)) raise_cannot_convert(object, class_name<T>());
    SharedBorrow<T> borrow(object);
    return borrow.value();
}

// ---- value conversions ----

template <class V>
PyObject* to_py(const V& value);

inline PyObject* checked(PyObject* o) {
    if (!o) throw PythonError{};
    return o;
}

template <class V>
PyObject* to_py(const V& value) {
    if constexpr (std::is_same_v<V, std::string>) {
        return checked(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
    } else if constexpr (std::is_same_v<V, bool>) {
        return checked(PyBool_FromLong(value));
    } else if constexpr (std::is_integral_v<V>) {
        return checked(PyLong_FromLongLong(value));
    } else if constexpr (std::is_floating_point_v<V>) {
        return checked(PyFloat_FromDouble(value));
    } else if constexpr (std::is_same_v<V, PyRef>) {
        return value ? value.new_ref() : (Py_INCREF(Py_None), Py_None);
    } else if constexpr (sdk_core::schema::is_optional_v<V>) {
        if (!value) {
            Py_INCREF(Py_None);
            return Py_None;
        }
        return to_py(*value);
    } else if constexpr (sdk_core::schema::is_vector_v<V>) {
        PyRef list = PyRef::steal(checked(PyList_New(static_cast<Py_ssize_t>(value.size()))));
        for (std::size_t i = 0; i < value.size(); ++i)
            PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), to_py(value[i]));  // steals
        return list.release();
    } else if constexpr (PyClass<V>) {
        return wrap<V>(value);
    } else {
        static_assert(sizeof(V) == 0, "no Python form for this type");
    }
}

// The same for a value given up by the caller: records (in lists and optionals too) are moved into
// their objects rather than copied.
template <class V>
requires(!std::is_reference_v<V> && !std::is_const_v<V>) PyObject* to_py(V&& value) {
    if constexpr (sdk_core::schema::is_optional_v<V>) {
        if (!value) {
            Py_INCREF(Py_None);
            return Py_None;
        }
        return to_py(std::move(*value));
    } else if constexpr (sdk_core::schema::is_vector_v<V>) {
        PyRef list = PyRef::steal(checked(PyList_New(static_cast<Py_ssize_t>(value.size()))));
        for (std::size_t i = 0; i < value.size(); ++i)
            PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), to_py(std::move(value[i])));  // steals
        return list.release();
    } else if constexpr (PyClass<V>) {
        return wrap<V>(std::move(value));
    } else {
        return to_py(std::as_const(value));
    }
}

template <class V>
V from_py(PyObject* o) {
    if constexpr (sdk_core::schema::is_optional_v<V>) {
        if (!o || o == Py_None) return std::nullopt;
        return from_py<typename V::value_type>(o);
    } else {
        if (!o) o = Py_None;
        if constexpr (std::is_same_v<V, std::string>) {
            if (!PyUnicode_Check(o)) raise_cannot_convert(o, "str");
            Py_ssize_t size = 0;
            const char* text = PyUnicode_AsUTF8AndSize(o, &size);
            if (!text) throw PythonError{};
            return std::string(text, static_cast<std::size_t>(size));
        } else if constexpr (std::is_same_v<V, bool>) {
            if (o == Py_True) return true;
            if (o == Py_False) return false;
            raise_cannot_convert(o, "bool");
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
            const long long v = PyLong_AsLongLong(o);
            if (v == -1 && PyErr_Occurred()) throw PythonError{};
            return v;
        } else if constexpr (std::is_same_v<V, std::int32_t>) {
            const long long v = PyLong_AsLongLong(o);
            if (v == -1 && PyErr_Occurred()) throw PythonError{};
            if (v < INT32_MIN || v > INT32_MAX) raise(PyExc_OverflowError, "Python int too large to convert to C int");
            return static_cast<std::int32_t>(v);
        } else if constexpr (std::is_floating_point_v<V>) {
            const double v = PyFloat_AsDouble(o);
            if (v == -1.0 && PyErr_Occurred()) throw PythonError{};
            return v;
        } else if constexpr (sdk_core::schema::is_vector_v<V>) {
            if (PyUnicode_Check(o)) raise(PyExc_TypeError, "Can't extract `str` to a list");
            if (!PySequence_Check(o)) raise_cannot_convert(o, "Sequence");
            const Py_ssize_t n = PySequence_Size(o);
            if (n < 0) throw PythonError{};
            // The length is the object's own claim: reserve no more than a short list needs and
            // let the rest grow with the items actually read.
            constexpr Py_ssize_t reserved_at_most = 1024;
            V out;
            out.reserve(static_cast<std::size_t>(std::min(n, reserved_at_most)));
            for (Py_ssize_t i = 0; i < n; ++i) {
                PyRef item = PyRef::steal(PySequence_GetItem(o, i));
                if (!item) throw PythonError{};
                out.push_back(from_py<typename V::value_type>(item.get()));
            }
            return out;
        } else if constexpr (std::is_same_v<V, PyRef>) {
            return PyRef::borrow(o);
        } else if constexpr (PyClass<V>) {
            return extract_copy<V>(o);
        } else {
            static_assert(sizeof(V) == 0, "no conversion from Python for this type");
        }
    }
}

// Extracts one named argument; a TypeError is reported as "argument '<name>': ...".
template <class V>
V extract_argument(PyObject* o, std::string_view name) {
    try {
        return from_py<V>(o);
    } catch (const PythonError&) {
        name_argument_error(name);
        throw;
    }
}

// ---- slots ----

namespace detail {

template <class T>
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    if constexpr (Collected<T>) PyObject_GC_UnTrack(self);  // the collector must not visit it half gone
    as_object<T>(self)->value.~T();
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_fn(self);
    Py_DECREF(type);
}

template <class T>
int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));  // an instance of a heap type holds its type
    return ClassSpec<T>::traverse(as_object<T>(self)->value, visit, arg);
}

template <class T>
int clear(PyObject* self) {
    ClassSpec<T>::clear(as_object<T>(self)->value);
    return 0;
}

inline PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "No constructor defined");
    return nullptr;
}

template <class T, std::size_t I>
PyObject* get_field(PyObject* self, void*) {
    return guarded_object([&] {
        const auto& def = std::get<I>(sdk_core::schema::field_table<T>);
        using Def = std::remove_cvref_t<decltype(def)>;
        SharedBorrow<T> borrow(self);
        return to_py(borrow.value().*Def::pointer);
    });
}

template <class T, std::size_t I>
int set_field(PyObject* self, PyObject* value, void*) {
    return guarded_status([&] {
        const auto& def = std::get<I>(sdk_core::schema::field_table<T>);
        using Def = std::remove_cvref_t<decltype(def)>;
        if (!value) raise(PyExc_AttributeError, "can't delete attribute");
        auto converted = extract_argument<typename Def::member_type>(value, def.name);
        auto* o = as_object<T>(self);
        if (o->borrow != 0) raise(PyExc_RuntimeError, "Already borrowed");
        o->borrow = -1;
        o->value.*Def::pointer = std::move(converted);
        o->borrow = 0;
        return 0;
    });
}

// Names and documentation must outlive the type: they live here for the process.
inline const char* keep(std::string_view text) {
    static std::deque<std::string> kept;
    return kept.emplace_back(text).c_str();
}

template <class T>
std::vector<PyGetSetDef>& getset_table() {
    static std::vector<PyGetSetDef> table = []<std::size_t... I>(std::index_sequence<I...>) {
        std::vector<PyGetSetDef> t;
        auto add = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            constexpr const auto& def = std::get<J>(sdk_core::schema::field_table<T>);
            setter set = nullptr;
            if constexpr (def.writable) set = &set_field<T, J>;
            t.push_back(PyGetSetDef{keep(def.name), &get_field<T, J>, set, keep(def.doc_text), nullptr});
        };
        (add(std::integral_constant<std::size_t, I>{}), ...);
        (void)add;
        t.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
        return t;
    }
    (std::make_index_sequence<sdk_core::schema::field_count<T>>{});
    return table;
}

template <class T>
PyObject* record_repr(PyObject* self) {
    return guarded_object([&] {
        SharedBorrow<T> borrow(self);
        return to_py(sdk_core::schema::pretty(borrow.value()));
    });
}

template <class T>
Signature constructor_signature() {
    return Signature{class_name<T>(), "__new__", ClassSpec<T>::constructor, ClassSpec<T>::required};
}

// The position in the field table of the field a constructor parameter names; field_count<T> if none.
template <class T>
consteval std::size_t constructor_field(std::string_view parameter) {
    std::size_t found = sdk_core::schema::field_count<T>;
    std::size_t i = 0;
    sdk_core::schema::for_each_field<T>([&](const auto& def) {
        if (def.name == parameter && found == sdk_core::schema::field_count<T>) found = i;
        ++i;
    });
    return found;
}

// Converts the argument of parameter P into the field the parameter names.
template <class T, std::size_t P>
void fill_from_argument(T& value, PyObject* argument) {
    constexpr std::size_t index = constructor_field<T>(ClassSpec<T>::constructor[P]);
    static_assert(index < sdk_core::schema::field_count<T>, "constructor parameter names no field");
    if constexpr (index < sdk_core::schema::field_count<T>) {
        constexpr const auto& def = std::get<index>(sdk_core::schema::field_table<T>);
        using Def = std::remove_cvref_t<decltype(def)>;
        value.*Def::pointer = extract_argument<typename Def::member_type>(argument, def.name);
    }
}

// Fills the fields named by the constructor's parameters, in parameter order.
template <class T>
PyObject* construct(PyTypeObject* subtype, PyObject* args, PyObject* kwargs) {
    constexpr std::size_t parameters = std::size(ClassSpec<T>::constructor);
    static_assert(ClassSpec<T>::required <= parameters, "more required parameters than parameters");
    return guarded_object([&] {
        const auto slots = parse_arguments(constructor_signature<T>(), args, kwargs);
        T value{};
        [&]<std::size_t... P>(std::index_sequence<P...>) { (fill_from_argument<T, P>(value, slots[P]), ...); }
        (std::make_index_sequence<parameters>{});
        if constexpr (requires(T & v) { ClassSpec<T>::finish(v); }) ClassSpec<T>::finish(value);
        auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(subtype, Py_tp_alloc));
        PyObject* obj = alloc(subtype, 0);
        if (!obj) throw PythonError{};
        auto* o = as_object<T>(obj);
        o->borrow = 0;
        new (&o->value) T(std::move(value));
        return obj;
    });
}

// ---- enumerations ----

template <class E>
PyObject* enum_repr(PyObject* self) {
    return guarded_object([&] {
        SharedBorrow<E> borrow(self);
        const auto names = sdk_core::schema::member_names<E>();
        std::string text(class_name<E>());
        text += '.';
        text += names[sdk_core::schema::position(borrow.value())];
        return to_py(text);
    });
}

template <class E>
PyObject* enum_int(PyObject* self) {
    return guarded_object([&] {
        SharedBorrow<E> borrow(self);
        return PyLong_FromSize_t(sdk_core::schema::position(borrow.value()));
    });
}

// Equality with members of the same class and with integers; no ordering.
template <class E>
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
    return guarded_object([&]() -> PyObject* {
        if (!is_instance<E>(self) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
        const long long mine = static_cast<long long>(sdk_core::schema::position(as_object<E>(self)->value));
        long long theirs = 0;
        if (is_instance<E>(other)) {
            theirs = static_cast<long long>(sdk_core::schema::position(as_object<E>(other)->value));
        } else {
            theirs = PyLong_AsLongLong(other);
            if (theirs == -1 && PyErr_Occurred()) {
                PyErr_Clear();
                Py_RETURN_NOTIMPLEMENTED;
            }
        }
        const bool equal = mine == theirs;
        return PyBool_FromLong(op == Py_EQ ? equal : !equal);
    });
}

template <class E>
bool fill_enum_members(PyObject* type) {
    const auto names = sdk_core::schema::member_names<E>();
    std::vector<PyRef> members;
    try {
        for (std::size_t i = 0; i < names.size(); ++i) members.push_back(PyRef::steal(wrap(static_cast<E>(i))));
    } catch (...) {
        set_error_from_current_exception();
        return false;
    }
    if (TypeCell<E>::complete) return true;  // someone else placed them meanwhile
    for (std::size_t i = 0; i < names.size(); ++i)
        if (PyObject_SetAttrString(type, keep(names[i]), members[i].get()) < 0) return false;
    TypeCell<E>::complete = true;
    return true;
}

}  // namespace detail

template <PyClass T>
PyObject* make_type() {
    std::vector<PyType_Slot> slots;
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&detail::dealloc<T>)});
    unsigned int flags = Py_TPFLAGS_DEFAULT;
    // Built afresh on every attempt: a retry after a failed creation must not repeat the text.
    std::string doc;
    if constexpr (EnumClass<T>) {
        slots.push_back({Py_tp_new, reinterpret_cast<void*>(&detail::no_constructor)});
        slots.push_back({Py_tp_repr, reinterpret_cast<void*>(&detail::enum_repr<T>)});
        slots.push_back({Py_nb_int, reinterpret_cast<void*>(&detail::enum_int<T>)});
        slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(&detail::enum_richcompare<T>)});
    } else {
        using Spec = ClassSpec<T>;
        if constexpr (requires { Spec::constructor; }) {
            slots.push_back({Py_tp_new, reinterpret_cast<void*>(&detail::construct<T>)});
            // "<Class>(<signature>)\n--\n\n<doc>": the interpreter reads the signature from it.
            doc = std::string(class_name<T>()) + detail::constructor_signature<T>().text() + "\n--\n\n";
        } else if constexpr (requires { Spec::new_slot; }) {
            // A binding object with a constructor of its own (CoreSDK).
            slots.push_back({Py_tp_new, reinterpret_cast<void*>(Spec::new_slot)});
            doc = std::string(class_name<T>()) + std::string(Spec::text_signature) + "\n--\n\n";
        } else {
            slots.push_back({Py_tp_new, reinterpret_cast<void*>(&detail::no_constructor)});
        }
        if constexpr (requires { Spec::doc; }) doc += Spec::doc;
        if constexpr (requires { Spec::subclassable; }) {
            if (Spec::subclassable) flags |= Py_TPFLAGS_BASETYPE;
        }
        if constexpr (Collected<T>) {
            flags |= Py_TPFLAGS_HAVE_GC;  // the inherited tp_alloc and tp_free then track and free it as such
            slots.push_back({Py_tp_traverse, reinterpret_cast<void*>(&detail::traverse<T>)});
            slots.push_back({Py_tp_clear, reinterpret_cast<void*>(&detail::clear<T>)});
        }
        if constexpr (Spec::text_form == TextForm::Record)
            slots.push_back({Py_tp_repr, reinterpret_cast<void*>(&detail::record_repr<T>)});
        if constexpr (Spec::text_form == TextForm::Custom)
            slots.push_back({Py_tp_repr, reinterpret_cast<void*>(Spec::repr)});
        // A str() that differs from repr() (`static constexpr auto str = &function;`).
        if constexpr (requires { Spec::str; }) slots.push_back({Py_tp_str, reinterpret_cast<void*>(Spec::str)});
        if constexpr (requires { Spec::methods; }) slots.push_back({Py_tp_methods, static_cast<void*>(Spec::methods)});
        // A class may keep its fields for its text form only (`static constexpr bool attributes = false;`).
        bool attributes = true;
        if constexpr (requires { Spec::attributes; }) attributes = Spec::attributes;
        if constexpr (requires { Spec::getset; }) {
            // Attributes computed by the binding rather than read from fields.
            slots.push_back({Py_tp_getset, static_cast<void*>(Spec::getset)});
        } else {
            if (attributes) slots.push_back({Py_tp_getset, detail::getset_table<T>().data()});
        }
    }
    if (!doc.empty()) slots.push_back({Py_tp_doc, const_cast<char*>(doc.c_str())});
    slots.push_back({0, nullptr});

    static const char* qualified = detail::keep("builtins." + std::string(class_name<T>()));
    PyType_Spec spec{qualified, static_cast<int>(sizeof(Object<T>)), 0, flags, slots.data()};
    PyObject* type = PyType_FromSpec(&spec);
    if (!type) return nullptr;
    TypeCell<T>::type = type;
    if constexpr (EnumClass<T>) {
        if (!detail::fill_enum_members<T>(type)) {
            TypeCell<T>::type = nullptr;
            Py_DECREF(type);
            return nullptr;
        }
    } else {
        TypeCell<T>::complete = true;
    }
    return type;
}

}  // namespace dorvi_qev::framework
