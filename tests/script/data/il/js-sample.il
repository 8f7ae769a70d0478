<?xml version="1.0"?>
<program>
  <compoundstmt pos="1:1">
    <uses unit="helpers.js">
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
        <types/>
      </program>
    </uses>
    <var pos="2:5">
      <ident text="i" pos="2:6"/>
      <init pos="2:7">
        <expr pos="2:9" pos1="2:10">
          <number text="0" pos="2:10"/>
        </expr>
      </init>
    </var>
    <var pos="2:12">
      <ident text="j" pos="2:13"/>
    </var>
    <var pos="2:15">
      <ident text="a" pos="2:16"/>
      <array pos="2:16">
        <dim pos="2:17">
          <expr pos="2:17" pos1="2:18">
            <number text="3" pos="2:18"/>
          </expr>
        </dim>
      </array>
    </var>
    <function pos="3:1">
      <name text="Show" pos="3:14"/>
      <parameters pos="3:14">
        <var pos="3:15">
          <varparam text="&#38;" pos="3:16"/>
          <ident text="Count" pos="3:21"/>
        </var>
        <var pos="3:23">
          <ident text="Text" pos="3:27"/>
        </var>
      </parameters>
      <compoundstmt pos="4:3">
        <assignstmt pos="4:3">
          <dsgn pos="4:3">
            <node text="Count" pos="4:8"/>
          </dsgn>
          <modificator text="+" pos="4:10"/>
          <expr pos="4:12" pos1="4:13">
            <number text="1" pos="4:13"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </function>
    <function pos="6:1">
      <name text="Twice" pos="6:15"/>
      <parameters pos="6:15">
        <var pos="6:16">
          <ident text="N" pos="6:17"/>
        </var>
      </parameters>
      <compoundstmt pos="6:21">
        <return pos="6:21">
          <expr pos="6:28" pos1="6:33">
            <dsgn pos="6:28">
              <node text="N" pos="6:29"/>
            </dsgn>
            <op text="*" pos="6:31"/>
            <number text="2" pos="6:33"/>
          </expr>
        </return>
      </compoundstmt>
    </function>
    <assignstmt pos="7:1">
      <dsgn pos="7:1">
        <node text="i" pos="7:2"/>
      </dsgn>
      <expr pos="7:5" pos1="7:40">
        <op text="unminus" pos="7:6"/>
        <number text="1" pos="7:7"/>
        <op text="+" pos="7:9"/>
        <number text="2" pos="7:11"/>
        <op text="*" pos="7:13"/>
        <number text="3" pos="7:15"/>
        <op text="div" pos="7:19"/>
        <number text="4" pos="7:21"/>
        <op text="mod" pos="7:23"/>
        <number text="5" pos="7:25"/>
        <op text="-" pos="7:27"/>
        <op text="(" pos="7:29"/>
        <expr pos="7:29" pos1="7:35">
          <number text="6" pos="7:30"/>
          <op text="or" pos="7:33"/>
          <number text="7" pos="7:35"/>
        </expr>
        <op text=")" pos="7:36"/>
        <op text="xor" pos="7:38"/>
        <number text="8" pos="7:40"/>
      </expr>
    </assignstmt>
    <assignstmt pos="8:1">
      <dsgn pos="8:1">
        <node text="j" pos="8:2"/>
      </dsgn>
      <expr pos="8:5" pos1="8:28">
        <number text="1" pos="8:6"/>
        <op text="shl" pos="8:9"/>
        <number text="2" pos="8:11"/>
        <op text="shr" pos="8:14"/>
        <number text="1" pos="8:16"/>
        <op text="and" pos="8:19"/>
        <number text="$FF" pos="8:24"/>
        <op text="/" pos="8:26"/>
        <number text="2" pos="8:28"/>
      </expr>
    </assignstmt>
    <ifstmt pos="9:1">
      <expr pos="9:5" pos1="9:38">
        <op text="(" pos="9:6"/>
        <expr pos="9:6" pos1="9:12">
          <dsgn pos="9:6">
            <node text="i" pos="9:7"/>
          </dsgn>
          <op text="&#62;=" pos="9:10"/>
          <number text="1" pos="9:12"/>
        </expr>
        <op text=")" pos="9:13"/>
        <op text="and" pos="9:16"/>
        <op text="(" pos="9:18"/>
        <expr pos="9:18" pos1="9:24">
          <dsgn pos="9:18">
            <node text="j" pos="9:19"/>
          </dsgn>
          <op text="&#60;=" pos="9:22"/>
          <number text="2" pos="9:24"/>
        </expr>
        <op text=")" pos="9:25"/>
        <op text="or" pos="9:28"/>
        <op text="not" pos="9:30"/>
        <op text="(" pos="9:31"/>
        <expr pos="9:31" pos1="9:37">
          <dsgn pos="9:31">
            <node text="i" pos="9:32"/>
          </dsgn>
          <op text="&#60;&#62;" pos="9:35"/>
          <dsgn pos="9:36">
            <node text="j" pos="9:37"/>
          </dsgn>
        </expr>
        <op text=")" pos="9:38"/>
      </expr>
      <thenstmt pos="9:40">
        <callstmt pos="9:40">
          <dsgn pos="9:40">
            <node text="Show" pos="9:44"/>
            <expr pos="9:45" pos1="9:46">
              <dsgn pos="9:45">
                <node text="i" pos="9:46"/>
              </dsgn>
            </expr>
            <expr pos="9:48" pos1="9:51">
              <string text="'a'" pos="9:51"/>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="9:59">
        <compoundstmt pos="9:61">
          <assignstmt pos="9:61">
            <dsgn pos="9:61">
              <node text="i" pos="9:62"/>
            </dsgn>
            <expr pos="9:65" pos1="9:73">
              <dsgn pos="9:65">
                <node text="Twice" pos="9:70"/>
                <expr pos="9:71" pos1="9:72">
                  <dsgn pos="9:71">
                    <node text="i" pos="9:72"/>
                  </dsgn>
                </expr>
              </dsgn>
            </expr>
          </assignstmt>
          <assignstmt pos="9:75">
            <dsgn pos="9:75">
              <node text="s" pos="9:76"/>
            </dsgn>
            <expr pos="9:79" pos1="9:88">
              <set pos="9:80">
                <expr pos="9:80" pos1="9:81">
                  <number text="1" pos="9:81"/>
                </expr>
                <expr pos="9:83" pos1="9:84">
                  <number text="3" pos="9:84"/>
                </expr>
                <range text="." pos="9:86"/>
                <expr pos="9:86" pos1="9:87">
                  <number text="5" pos="9:87"/>
                </expr>
              </set>
            </expr>
          </assignstmt>
        </compoundstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="10:1">
      <expr pos="10:9" pos1="10:10">
        <dsgn pos="10:9">
          <node text="i" pos="10:10"/>
        </dsgn>
      </expr>
      <caseselector pos="10:14">
        <set pos="10:19">
          <expr pos="10:19" pos1="10:20">
            <number text="1" pos="10:20"/>
          </expr>
          <expr pos="10:22" pos1="10:23">
            <number text="2" pos="10:23"/>
          </expr>
        </set>
        <assignstmt pos="10:25">
          <dsgn pos="10:25">
            <node text="j" pos="10:26"/>
          </dsgn>
          <expr pos="10:29" pos1="10:30">
            <number text="0" pos="10:30"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="10:32">
        <set pos="10:37">
          <expr pos="10:37" pos1="10:38">
            <number text="3" pos="10:38"/>
          </expr>
          <range text="." pos="10:40"/>
          <expr pos="10:40" pos1="10:41">
            <number text="5" pos="10:41"/>
          </expr>
        </set>
        <compoundstmt pos="10:45">
          <assignstmt pos="10:45">
            <dsgn pos="10:45">
              <node text="j" pos="10:46"/>
            </dsgn>
            <expr pos="10:49" pos1="10:50">
              <number text="1" pos="10:50"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <assignstmt pos="10:63">
        <dsgn pos="10:63">
          <node text="j" pos="10:64"/>
        </dsgn>
        <expr pos="10:67" pos1="10:68">
          <number text="2" pos="10:68"/>
        </expr>
      </assignstmt>
    </casestmt>
    <cppforstmt pos="11:1">
      <compoundstmt pos="11:6">
        <var pos="11:10">
          <ident text="k" pos="11:11"/>
          <init pos="11:12">
            <expr pos="11:14" pos1="11:15">
              <number text="0" pos="11:15"/>
            </expr>
          </init>
        </var>
        <var pos="11:17">
          <ident text="n" pos="11:18"/>
          <init pos="11:19">
            <expr pos="11:21" pos1="11:22">
              <number text="2" pos="11:22"/>
            </expr>
          </init>
        </var>
      </compoundstmt>
      <expr pos="11:24" pos1="11:29">
        <dsgn pos="11:24">
          <node text="k" pos="11:25"/>
        </dsgn>
        <op text="&#60;" pos="11:27"/>
        <dsgn pos="11:28">
          <node text="n" pos="11:29"/>
        </dsgn>
      </expr>
      <compoundstmt pos="11:31">
        <callstmt pos="11:31">
          <dsgn pos="11:31">
            <node text="k" pos="11:32"/>
          </dsgn>
          <modificator text="+" pos="11:34"/>
        </callstmt>
      </compoundstmt>
      <callstmt pos="11:36">
        <dsgn pos="11:36">
          <node text="j" pos="11:37"/>
        </dsgn>
        <modificator text="-" pos="11:39"/>
      </callstmt>
    </cppforstmt>
    <cppforstmt pos="12:1">
      <compoundstmt pos="12:6">
        <empty pos="12:6"/>
      </compoundstmt>
      <expr pos="12:8" pos1="12:14">
        <dsgn pos="12:8">
          <node text="i" pos="12:9"/>
        </dsgn>
        <op text="&#60;" pos="12:11"/>
        <number text="10" pos="12:14"/>
      </expr>
      <compoundstmt pos="12:16">
        <empty pos="12:16"/>
      </compoundstmt>
      <assignstmt pos="12:18">
        <dsgn pos="12:18">
          <node text="i" pos="12:19"/>
        </dsgn>
        <modificator text="*" pos="12:21"/>
        <expr pos="12:23" pos1="12:24">
          <number text="2" pos="12:24"/>
        </expr>
      </assignstmt>
    </cppforstmt>
    <repeatstmt pos="13:1">
      <compoundstmt pos="13:6">
        <assignstmt pos="13:6">
          <dsgn pos="13:6">
            <node text="i" pos="13:7"/>
          </dsgn>
          <modificator text="-" pos="13:9"/>
          <expr pos="13:11" pos1="13:12">
            <number text="1" pos="13:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="13:23" pos1="13:28">
        <dsgn pos="13:23">
          <node text="i" pos="13:24"/>
        </dsgn>
        <op text="&#62;" pos="13:26"/>
        <number text="0" pos="13:28"/>
      </expr>
      <inverse text="" pos="13:28"/>
    </repeatstmt>
    <trystmt pos="14:1">
      <compoundstmt pos="14:7">
        <assignstmt pos="14:7">
          <dsgn pos="14:7">
            <node text="a" pos="14:8"/>
            <node text="[" pos="14:9"/>
            <expr pos="14:9" pos1="14:10">
              <number text="0" pos="14:10"/>
            </expr>
          </dsgn>
          <expr pos="14:14" pos1="14:15">
            <number text="1" pos="14:15"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exceptstmt pos="14:26">
        <compoundstmt pos="14:28">
          <return pos="14:28"/>
        </compoundstmt>
      </exceptstmt>
    </trystmt>
    <trystmt pos="15:1">
      <compoundstmt pos="15:7">
        <assignstmt pos="15:7">
          <dsgn pos="15:7">
            <node text="s" pos="15:8"/>
          </dsgn>
          <expr pos="15:11" pos1="15:34">
            <dsgn pos="15:11">
              <node text="Sender" pos="15:17"/>
              <node text="Items" pos="15:23"/>
              <node text="[" pos="15:24"/>
              <expr pos="15:24" pos1="15:25">
                <number text="0" pos="15:25"/>
              </expr>
              <node text="Caption" pos="15:34"/>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="15:46">
        <compoundstmt pos="15:48">
          <assignstmt pos="15:48">
            <dsgn pos="15:48">
              <node text="s" pos="15:49"/>
            </dsgn>
            <expr pos="15:52" pos1="15:67">
              <dsgn pos="15:58">
                <node text="Get" pos="15:58"/>
                <expr pos="15:58" pos1="15:58">
                  <string text="'Total'" pos="15:58"/>
                </expr>
              </dsgn>
              <op text="+" pos="15:61"/>
              <dsgn pos="15:62">
                <addr text="&#38;" pos="15:63"/>
                <node text="Show" pos="15:67"/>
              </dsgn>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <with pos="16:1">
      <dsgn pos="16:7">
        <node text="Form" pos="16:11"/>
      </dsgn>
      <compoundstmt pos="16:15">
        <assignstmt pos="16:15">
          <dsgn pos="16:15">
            <node text="Caption" pos="16:22"/>
          </dsgn>
          <expr pos="16:25" pos1="16:28">
            <string text="'x'" pos="16:28"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </with>
    <delete pos="17:1">
      <dsgn pos="17:8">
        <node text="Obj" pos="17:11"/>
      </dsgn>
    </delete>
    <assignstmt pos="18:1">
      <dsgn pos="18:1">
        <node text="Obj" pos="18:4"/>
      </dsgn>
      <expr pos="18:7" pos1="18:20">
        <new pos="18:7">
          <dsgn pos="18:11">
            <node text="TObject" pos="18:18"/>
          </dsgn>
        </new>
      </expr>
    </assignstmt>
    <assignstmt pos="19:1">
      <dsgn pos="19:1">
        <node text="s" pos="19:2"/>
      </dsgn>
      <expr pos="19:5" pos1="19:38">
        <op text="(" pos="19:6"/>
        <expr pos="19:6" pos1="19:19">
          <dsgn pos="19:6">
            <node text="Form" pos="19:10"/>
          </dsgn>
          <op text="is" pos="19:13"/>
          <dsgn pos="19:14">
            <node text="TForm" pos="19:19"/>
          </dsgn>
        </expr>
        <op text=")" pos="19:20"/>
        <op text="=" pos="19:23"/>
        <op text="(" pos="19:25"/>
        <expr pos="19:25" pos1="19:37">
          <number text="1.5e3" pos="19:30"/>
          <op text="&#62;" pos="19:32"/>
          <number text="$1f" pos="19:37"/>
        </expr>
        <op text=")" pos="19:38"/>
      </expr>
    </assignstmt>
    <assignstmt pos="20:1">
      <dsgn pos="20:1">
        <node text="s" pos="20:2"/>
      </dsgn>
      <expr pos="20:5" pos1="20:16">
        <number text="2" pos="20:6"/>
        <op text="*" pos="20:8"/>
        <op text="unminus" pos="20:10"/>
        <number text="3" pos="20:11"/>
        <op text="&#62;" pos="20:13"/>
        <op text="unminus" pos="20:15"/>
        <dsgn pos="20:15">
          <node text="i" pos="20:16"/>
        </dsgn>
      </expr>
    </assignstmt>
    <whilestmt pos="21:1">
      <expr pos="21:8" pos1="21:12">
        <dsgn pos="21:8">
          <node text="true" pos="21:12"/>
        </dsgn>
      </expr>
      <compoundstmt pos="21:16">
        <ifstmt pos="21:16">
          <expr pos="21:20" pos1="21:21">
            <dsgn pos="21:20">
              <node text="i" pos="21:21"/>
            </dsgn>
          </expr>
          <thenstmt pos="21:23">
            <break pos="21:23"/>
          </thenstmt>
          <elsestmt pos="21:35">
            <continue pos="21:35"/>
          </elsestmt>
        </ifstmt>
      </compoundstmt>
    </whilestmt>
  </compoundstmt>
  <types/>
</program>
