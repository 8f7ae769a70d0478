/*
 * Checks the run-time class information of objects: names, ancestry, creation through a class
 * reference, and the registry that finds classes by name. A small family of shapes, an abstract
 * class and a class outside the component branch serve as subjects. The registry is shared by the
 * whole program, so each test that registers classes removes them again. The last test follows the
 * count of destroyed objects.
 */
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/LiveObjects.h"

namespace {
class TShape : public TComponent {
    XMLT_CLASS(TShape, TComponent)
    explicit TShape(TComponent* owner) : TComponent(owner) {}
    // Answers through the virtual table and not through the class information, so it shows
    // independently which class was really constructed.
    virtual String Kind() const { return "shape"; }
};

class TCircle : public TShape {
    XMLT_CLASS(TCircle, TShape)
    explicit TCircle(TComponent* owner) : TShape(owner) {}
    String Kind() const override { return "circle"; }
};

// Does not declare itself: it would pass for its nearest declared ancestor.
class TUndeclared : public TCircle {
public:
    using TCircle::TCircle;
};

// Declares itself like the others but has a pure virtual method, so its class reference exists and
// yet cannot create anything.
class TAbstractTool : public TComponent {
    XMLT_CLASS(TAbstractTool, TComponent)
    explicit TAbstractTool(TComponent* owner) : TComponent(owner) {}
    virtual void Use() = 0;
};

class TPlain : public TObject {
    XMLT_CLASS(TPlain, TObject)
};
} // namespace

TEST(ObjectClassInfo, NameParentAndInheritance)
{
    TCircle circle(nullptr);
    // Asking through the base reference makes the answers depend on the object itself and not on
    // the declared type of the variable.
    const TObject& obj = circle;
    EXPECT_EQ(obj.ClassName(), "TCircle");
    EXPECT_EQ(obj.ClassType(), TCircle::StaticClass());
    EXPECT_EQ(obj.ClassParent(), TShape::StaticClass());
    EXPECT_TRUE(obj.InheritsFrom(TCircle::StaticClass()));
    EXPECT_TRUE(obj.InheritsFrom(TComponent::StaticClass()));
    EXPECT_TRUE(obj.InheritsFrom(TObject::StaticClass()));
    EXPECT_FALSE(obj.InheritsFrom(TPlain::StaticClass()));
    EXPECT_FALSE(TShape::StaticClass()->InheritsFrom(TCircle::StaticClass()));
    // The chain of parents ends here, so a walk up the ancestors must stop at null.
    EXPECT_EQ(TObject::StaticClass()->ClassParent(), nullptr);

    // New<TUndeclared> does not compile; an instance made otherwise is
    // refused by every creation road's check.
    static_assert(!DeclaresClass<TUndeclared> && DeclaresClass<TCircle>);
    // Building it directly as a variable compiles, as no creation function is involved. The check
    // must then notice that the object's real class differs from the one it reports.
    TUndeclared undeclared(nullptr);
    EXPECT_THROW(CheckClassDeclared(&undeclared), EInvalidOperation);
    EXPECT_NO_THROW(CheckClassDeclared(&circle));
}

TEST(ObjectClassInfo, ClassReferenceConstructsTheDerivedClassWithItsOwner)
{
    TComponent owner(nullptr);
    TClass cls = TCircle::StaticClass(); // held as a reference to the base
    TComponent* made = CreateComponent(cls, &owner);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassType(), TCircle::StaticClass());
    EXPECT_EQ(static_cast<TShape*>(made)->Kind(), "circle");
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(owner.ComponentCount(), 1);

    // Created without an owner, so the test has to free it. The component above belongs to owner
    // and goes with it.
    std::unique_ptr<TObject> plain(TPlain::StaticClass()->Create());
    EXPECT_EQ(plain->ClassName(), "TPlain");
}

TEST(ObjectClassInfo, AbstractOrForeignClassCannotBeBuiltAsComponent)
{
    EXPECT_FALSE(TAbstractTool::StaticClass()->CanCreate());
    try {
        CreateComponent(TAbstractTool::StaticClass(), nullptr);
        FAIL() << "an abstract class was constructed";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Cannot create an instance of class TAbstractTool");
    }
    // TPlain can be created, as the previous test shows, but is no TComponent, so this road has to
    // raise and not hand back a wrongly typed pointer.
    EXPECT_THROW(CreateComponent(TPlain::StaticClass(), nullptr), EInvalidOperation);
}

TEST(ObjectClassRegistry, FindsRegisteredClassesByNameInAnyCase)
{
    RegisterClasses({TShape::StaticClass(), TCircle::StaticClass()});
    RegisterClass(TCircle::StaticClass()); // again: no effect
    EXPECT_EQ(GetClass("TCircle"), TCircle::StaticClass());
    EXPECT_EQ(GetClass("tcircle"), TCircle::StaticClass());
    EXPECT_EQ(FindClass("TSHAPE"), TShape::StaticClass());
    // GetClass answers null for a name it does not know, while FindClass raises, as the next test
    // checks.
    EXPECT_EQ(GetClass("TPlain"), nullptr);

    UnRegisterClass(TShape::StaticClass());
    EXPECT_EQ(GetClass("TShape"), nullptr);
    UnRegisterClass(TCircle::StaticClass());
}

TEST(ObjectClassRegistry, UnknownClassNamesItself)
{
    try {
        FindClass("TNoSuchThing");
        FAIL() << "no exception";
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TNoSuchThing not found");
    }
    // The streaming catches it as a filer error.
    EXPECT_THROW(FindClass("TNoSuchThing"), EFilerError);
}

TEST(ObjectClassRegistry, AnotherClassUnderATakenNameIsRefused)
{
    // The same name in a different class record. Registering TShape twice is harmless, but this
    // one must be refused and the first registration kept. It is static, so its address would stay
    // valid wherever it was stored.
    static const TMetaClass impostor("TShape", TComponent::StaticClass(), nullptr, nullptr);
    RegisterClass(TShape::StaticClass());
    EXPECT_THROW(RegisterClass(&impostor), EFilerError);
    EXPECT_EQ(GetClass("TShape"), TShape::StaticClass());
    UnRegisterClass(TShape::StaticClass());
}

// The count of destroyed objects moves with every destruction (an owner
// freeing its components counts each) and stays put while objects are
// only made: a live address known at one count is live at the same count.
TEST(ObjectLife, DestroyedObjectCountMovesOnlyWhenObjectsDie)
{
    // Objects destroyed earlier in the program are counted too, so only differences from this
    // value mean anything.
    const UInt64 before = DestroyedObjectCount();
    auto* owner = new TShape(nullptr);
    new TCircle(owner);
    auto* plain = new TPlain;
    EXPECT_EQ(DestroyedObjectCount(), before);
    EXPECT_TRUE(IsLiveObject(plain));
    delete plain;
    EXPECT_EQ(DestroyedObjectCount(), before + 1);
    // The freed pointer is used as an address only.
    EXPECT_FALSE(IsLiveObject(plain));
    delete owner;
    // One for plain, one for owner and one for the circle that owner freed.
    EXPECT_EQ(DestroyedObjectCount(), before + 3);
}
