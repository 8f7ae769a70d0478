<?xml version="1.0"?>
<program>
  <compoundstmt pos="1:1">
    <uses unit="helpers.vb">
      <program>
        <compoundstmt pos="1:1">
          <var pos="1:5">
            <ident text="Helper" pos="1:11"/>
            <init pos="1:12">
              <expr pos="1:14" pos1="1:15">
                <number text="1" pos="1:15"/>
              </expr>
            </init>
          </var>
        </compoundstmt>
        <types>
          <decimal type="extended"/>
        </types>
      </program>
    </uses>
    <var pos="2:5">
      <ident text="i" pos="2:6"/>
    </var>
    <var pos="2:8">
      <ident text="j" pos="2:9"/>
      <type text="Integer" pos="2:20"/>
    </var>
    <var pos="2:22">
      <ident text="s" pos="2:23"/>
      <init pos="2:24">
        <expr pos="2:26" pos1="2:29">
          <string text="'x'" pos="2:29"/>
        </expr>
      </init>
    </var>
    <var pos="3:5">
      <ident text="a" pos="3:6"/>
      <array pos="3:6">
        <dim pos="3:7">
          <expr pos="3:7" pos1="3:8">
            <number text="3" pos="3:8"/>
          </expr>
        </dim>
        <dim pos="3:10">
          <expr pos="3:10" pos1="3:11">
            <number text="4" pos="3:11"/>
          </expr>
        </dim>
      </array>
    </var>
    <procedure pos="4:1">
      <name text="Show" pos="4:9"/>
      <parameters pos="4:9">
        <varparams pos="4:10"/>
        <var pos="4:16">
          <ident text="Count" pos="4:21"/>
        </var>
        <var pos="4:29">
          <ident text="Text" pos="4:33"/>
          <type text="String" pos="4:43"/>
        </var>
      </parameters>
      <compoundstmt pos="5:3">
        <assignstmt pos="5:3">
          <dsgn pos="5:3">
            <node text="Count" pos="5:8"/>
          </dsgn>
          <expr pos="5:11" pos1="5:20">
            <dsgn pos="5:11">
              <node text="Count" pos="5:16"/>
            </dsgn>
            <op text="+" pos="5:18"/>
            <number text="1" pos="5:20"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exit pos="6:5"/>
    </procedure>
    <function pos="7:1">
      <name text="Twice" pos="7:15"/>
      <parameters pos="7:15">
        <var pos="7:16">
          <ident text="N" pos="7:17"/>
          <type text="Decimal" pos="7:28"/>
        </var>
      </parameters>
      <type text="Integer" pos="7:40"/>
      <compoundstmt pos="8:3">
        <return pos="8:3">
          <expr pos="8:10" pos1="8:15">
            <dsgn pos="8:10">
              <node text="N" pos="8:11"/>
            </dsgn>
            <op text="*" pos="8:13"/>
            <number text="2" pos="8:15"/>
          </expr>
        </return>
      </compoundstmt>
      <exit pos="9:5"/>
    </function>
    <assignstmt pos="11:1">
      <dsgn pos="11:1">
        <node text="i" pos="11:2"/>
      </dsgn>
      <expr pos="11:5" pos1="11:48">
        <op text="unminus" pos="11:6"/>
        <number text="1" pos="11:7"/>
        <op text="+" pos="11:9"/>
        <number text="2" pos="11:11"/>
        <op text="*" pos="11:13"/>
        <number text="3" pos="11:15"/>
        <op text="div" pos="11:17"/>
        <number text="4" pos="11:19"/>
        <op text="mod" pos="11:23"/>
        <number text="5" pos="11:25"/>
        <op text="-" pos="11:27"/>
        <op text="(" pos="11:29"/>
        <expr pos="11:29" pos1="11:35">
          <number text="6" pos="11:30"/>
          <op text="or" pos="11:33"/>
          <number text="7" pos="11:35"/>
        </expr>
        <op text=")" pos="11:36"/>
        <op text="xor" pos="11:40"/>
        <number text="8" pos="11:42"/>
        <op text="strcat" pos="11:44"/>
        <string text="'s'" pos="11:48"/>
      </expr>
    </assignstmt>
    <ifstmt pos="12:1">
      <expr pos="12:4" pos1="12:41">
        <op text="(" pos="12:5"/>
        <expr pos="12:5" pos1="12:11">
          <dsgn pos="12:5">
            <node text="i" pos="12:6"/>
          </dsgn>
          <op text="&#62;=" pos="12:9"/>
          <number text="1" pos="12:11"/>
        </expr>
        <op text=")" pos="12:12"/>
        <op text="and" pos="12:16"/>
        <op text="(" pos="12:18"/>
        <expr pos="12:18" pos1="12:24">
          <dsgn pos="12:18">
            <node text="j" pos="12:19"/>
          </dsgn>
          <op text="&#60;=" pos="12:22"/>
          <number text="2" pos="12:24"/>
        </expr>
        <op text=")" pos="12:25"/>
        <op text="or" pos="12:28"/>
        <op text="not" pos="12:32"/>
        <op text="(" pos="12:34"/>
        <expr pos="12:34" pos1="12:40">
          <dsgn pos="12:34">
            <node text="i" pos="12:35"/>
          </dsgn>
          <op text="&#60;&#62;" pos="12:38"/>
          <dsgn pos="12:39">
            <node text="j" pos="12:40"/>
          </dsgn>
        </expr>
        <op text=")" pos="12:41"/>
      </expr>
      <thenstmt pos="12:47">
        <callstmt pos="12:47">
          <dsgn pos="12:47">
            <node text="Show" pos="12:51"/>
            <expr pos="12:52" pos1="12:53">
              <dsgn pos="12:52">
                <node text="i" pos="12:53"/>
              </dsgn>
            </expr>
            <expr pos="12:55" pos1="12:58">
              <string text="'a'" pos="12:58"/>
            </expr>
          </dsgn>
        </callstmt>
        <assignstmt pos="12:62">
          <dsgn pos="12:62">
            <node text="j" pos="12:63"/>
          </dsgn>
          <expr pos="12:66" pos1="12:67">
            <number text="0" pos="12:67"/>
          </expr>
        </assignstmt>
      </thenstmt>
    </ifstmt>
    <ifstmt pos="13:1">
      <expr pos="13:4" pos1="13:9">
        <dsgn pos="13:4">
          <node text="i" pos="13:5"/>
        </dsgn>
        <op text="=" pos="13:7"/>
        <number text="1" pos="13:9"/>
      </expr>
      <thenstmt pos="14:3">
        <compoundstmt pos="14:3">
          <assignstmt pos="14:3">
            <dsgn pos="14:3">
              <node text="j" pos="14:4"/>
            </dsgn>
            <expr pos="14:7" pos1="14:8">
              <number text="0" pos="14:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </thenstmt>
      <elsestmt pos="15:1">
        <ifstmt pos="15:1">
          <expr pos="15:8" pos1="15:13">
            <dsgn pos="15:8">
              <node text="i" pos="15:9"/>
            </dsgn>
            <op text="=" pos="15:11"/>
            <number text="2" pos="15:13"/>
          </expr>
          <thenstmt pos="16:3">
            <compoundstmt pos="16:3">
              <assignstmt pos="16:3">
                <dsgn pos="16:3">
                  <node text="j" pos="16:4"/>
                </dsgn>
                <expr pos="16:7" pos1="16:8">
                  <number text="1" pos="16:8"/>
                </expr>
              </assignstmt>
            </compoundstmt>
          </thenstmt>
          <elsestmt pos="17:1">
            <compoundstmt pos="18:3">
              <assignstmt pos="18:3">
                <dsgn pos="18:3">
                  <node text="j" pos="18:4"/>
                </dsgn>
                <expr pos="18:7" pos1="18:8">
                  <number text="2" pos="18:8"/>
                </expr>
              </assignstmt>
            </compoundstmt>
          </elsestmt>
        </ifstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="20:1">
      <expr pos="20:13" pos1="20:14">
        <dsgn pos="20:13">
          <node text="i" pos="20:14"/>
        </dsgn>
      </expr>
      <caseselector pos="21:3">
        <set pos="21:8">
          <expr pos="21:8" pos1="21:9">
            <number text="1" pos="21:9"/>
          </expr>
          <expr pos="21:11" pos1="21:12">
            <number text="2" pos="21:12"/>
          </expr>
        </set>
        <compoundstmt pos="21:14">
          <assignstmt pos="21:14">
            <dsgn pos="21:14">
              <node text="j" pos="21:15"/>
            </dsgn>
            <expr pos="21:18" pos1="21:19">
              <number text="0" pos="21:19"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <caseselector pos="22:3">
        <set pos="22:8">
          <expr pos="22:8" pos1="22:9">
            <number text="3" pos="22:9"/>
          </expr>
          <range text="." pos="22:11"/>
          <expr pos="22:11" pos1="22:12">
            <number text="5" pos="22:12"/>
          </expr>
        </set>
        <compoundstmt pos="22:14">
          <assignstmt pos="22:14">
            <dsgn pos="22:14">
              <node text="j" pos="22:15"/>
            </dsgn>
            <expr pos="22:18" pos1="22:19">
              <number text="1" pos="22:19"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <compoundstmt pos="23:14">
        <assignstmt pos="23:14">
          <dsgn pos="23:14">
            <node text="j" pos="23:15"/>
          </dsgn>
          <expr pos="23:18" pos1="23:19">
            <number text="2" pos="23:19"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </casestmt>
    <vbforstmt pos="25:1">
      <ident text="i" pos="25:6"/>
      <expr pos="25:9" pos1="25:10">
        <number text="0" pos="25:10"/>
      </expr>
      <expr pos="25:14" pos1="25:16">
        <number text="10" pos="25:16"/>
      </expr>
      <expr pos="25:22" pos1="25:23">
        <number text="2" pos="25:23"/>
      </expr>
      <compoundstmt pos="26:3">
        <assignstmt pos="26:3">
          <dsgn pos="26:3">
            <node text="j" pos="26:4"/>
          </dsgn>
          <expr pos="26:7" pos1="27:6">
            <dsgn pos="26:7">
              <node text="j" pos="26:8"/>
            </dsgn>
            <op text="+" pos="26:10"/>
            <dsgn pos="27:5">
              <node text="i" pos="27:6"/>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
    </vbforstmt>
    <repeatstmt pos="29:1">
      <compoundstmt pos="29:3">
        <assignstmt pos="30:3">
          <dsgn pos="30:3">
            <node text="i" pos="30:4"/>
          </dsgn>
          <expr pos="30:7" pos1="30:12">
            <dsgn pos="30:7">
              <node text="i" pos="30:8"/>
            </dsgn>
            <op text="-" pos="30:10"/>
            <number text="1" pos="30:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="31:12" pos1="31:17">
        <dsgn pos="31:12">
          <node text="i" pos="31:13"/>
        </dsgn>
        <op text="=" pos="31:15"/>
        <number text="0" pos="31:17"/>
      </expr>
    </repeatstmt>
    <repeatstmt pos="32:1">
      <compoundstmt pos="32:3">
        <assignstmt pos="33:3">
          <dsgn pos="33:3">
            <node text="i" pos="33:4"/>
          </dsgn>
          <expr pos="33:7" pos1="33:12">
            <dsgn pos="33:7">
              <node text="i" pos="33:8"/>
            </dsgn>
            <op text="+" pos="33:10"/>
            <number text="1" pos="33:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="34:12" pos1="34:17">
        <dsgn pos="34:12">
          <node text="i" pos="34:13"/>
        </dsgn>
        <op text="&#60;" pos="34:15"/>
        <number text="5" pos="34:17"/>
      </expr>
      <inverse text="" pos="34:17"/>
    </repeatstmt>
    <whilestmt pos="35:1">
      <expr pos="35:7" pos1="35:12">
        <dsgn pos="35:7">
          <node text="i" pos="35:8"/>
        </dsgn>
        <op text="&#62;" pos="35:10"/>
        <number text="0" pos="35:12"/>
      </expr>
      <compoundstmt pos="35:12">
        <assignstmt pos="36:3">
          <dsgn pos="36:3">
            <node text="i" pos="36:4"/>
          </dsgn>
          <expr pos="36:7" pos1="36:12">
            <dsgn pos="36:7">
              <node text="i" pos="36:8"/>
            </dsgn>
            <op text="-" pos="36:10"/>
            <number text="1" pos="36:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </whilestmt>
    <trystmt pos="38:1">
      <compoundstmt pos="38:4">
        <assignstmt pos="39:3">
          <dsgn pos="39:3">
            <node text="a" pos="39:4"/>
            <node text="[" pos="39:5"/>
            <expr pos="39:5" pos1="39:6">
              <number text="0" pos="39:6"/>
            </expr>
            <expr pos="39:8" pos1="39:9">
              <number text="1" pos="39:9"/>
            </expr>
          </dsgn>
          <expr pos="39:13" pos1="39:14">
            <number text="1" pos="39:14"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exceptstmt pos="40:6">
        <compoundstmt pos="40:6">
          <exit pos="41:3"/>
        </compoundstmt>
      </exceptstmt>
    </trystmt>
    <trystmt pos="43:1">
      <compoundstmt pos="43:4">
        <assignstmt pos="44:3">
          <dsgn pos="44:3">
            <node text="s" pos="44:4"/>
          </dsgn>
          <expr pos="44:7" pos1="44:30">
            <dsgn pos="44:7">
              <node text="Sender" pos="44:13"/>
              <node text="Items" pos="44:19"/>
              <node text="[" pos="44:20"/>
              <expr pos="44:20" pos1="44:21">
                <number text="0" pos="44:21"/>
              </expr>
              <node text="Caption" pos="44:30"/>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="45:8">
        <compoundstmt pos="45:8">
          <assignstmt pos="46:3">
            <dsgn pos="46:3">
              <node text="s" pos="46:4"/>
            </dsgn>
            <expr pos="46:7" pos1="46:31">
              <dsgn pos="46:13">
                <node text="Get" pos="46:13"/>
                <expr pos="46:13" pos1="46:13">
                  <string text="'Total'" pos="46:13"/>
                </expr>
              </dsgn>
              <op text="strcat" pos="46:16"/>
              <dsgn pos="46:17">
                <addr text="AddressOf" pos="46:26"/>
                <node text="Show" pos="46:31"/>
              </dsgn>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <with pos="48:1">
      <dsgn pos="48:6">
        <node text="Form" pos="48:10"/>
      </dsgn>
      <compoundstmt pos="49:3">
        <assignstmt pos="49:3">
          <dsgn pos="49:3">
            <node text="Caption" pos="49:10"/>
          </dsgn>
          <expr pos="49:13" pos1="49:16">
            <string text="'x'" pos="49:16"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </with>
    <assignstmt pos="51:5">
      <dsgn pos="51:5">
        <node text="Obj" pos="51:8"/>
      </dsgn>
      <expr pos="51:11" pos1="51:24">
        <new pos="51:11">
          <dsgn pos="51:15">
            <node text="TObject" pos="51:22"/>
          </dsgn>
        </new>
      </expr>
    </assignstmt>
    <delete pos="52:1">
      <dsgn pos="52:8">
        <node text="Obj" pos="52:11"/>
      </dsgn>
    </delete>
    <assignstmt pos="53:1">
      <dsgn pos="53:1">
        <node text="s" pos="53:2"/>
      </dsgn>
      <expr pos="53:5" pos1="53:37">
        <op text="(" pos="53:6"/>
        <expr pos="53:6" pos1="53:19">
          <dsgn pos="53:6">
            <node text="Form" pos="53:10"/>
          </dsgn>
          <op text="is" pos="53:13"/>
          <dsgn pos="53:14">
            <node text="TForm" pos="53:19"/>
          </dsgn>
        </expr>
        <op text=")" pos="53:20"/>
        <op text="=" pos="53:22"/>
        <op text="(" pos="53:24"/>
        <expr pos="53:24" pos1="53:36">
          <number text="1.5e3" pos="53:29"/>
          <op text="&#62;" pos="53:31"/>
          <number text="$1F" pos="53:36"/>
        </expr>
        <op text=")" pos="53:37"/>
      </expr>
    </assignstmt>
    <assignstmt pos="54:1">
      <dsgn pos="54:1">
        <node text="s" pos="54:2"/>
      </dsgn>
      <expr pos="54:5" pos1="54:16">
        <number text="2" pos="54:6"/>
        <op text="*" pos="54:8"/>
        <op text="unminus" pos="54:10"/>
        <number text="3" pos="54:11"/>
        <op text="&#62;" pos="54:13"/>
        <op text="unminus" pos="54:15"/>
        <dsgn pos="54:15">
          <node text="i" pos="54:16"/>
        </dsgn>
      </expr>
    </assignstmt>
    <assignstmt pos="55:1">
      <dsgn pos="55:1">
        <node text="i" pos="55:2"/>
      </dsgn>
      <modificator text="+" pos="55:4"/>
      <expr pos="55:6" pos1="55:7">
        <number text="1" pos="55:7"/>
      </expr>
    </assignstmt>
    <callstmt pos="56:1">
      <dsgn pos="56:1">
        <node text="i" pos="56:2"/>
      </dsgn>
      <modificator text="+" pos="56:4"/>
    </callstmt>
  </compoundstmt>
  <types>
    <decimal type="extended"/>
  </types>
</program>
